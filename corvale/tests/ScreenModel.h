#pragma once

#include <string>
#include <string_view>
#include <vector>

// An 80 by 25 screen fed with the console's output: VT100 clear and cursor moves, UTF-8 text one
// character a cell, line feed to the start of the next row, backspace, scrolling at the bottom.
class ScreenModel {
public:
    static constexpr int Columns = 80, Rows = 25;

    ScreenModel() { Clear(); }
    explicit ScreenModel(std::string_view Output) : ScreenModel() { Feed(Output); }

    void Feed(std::string_view Out)
    {
        for (std::size_t i = 0; i < Out.size();) {
            const unsigned char c = static_cast<unsigned char>(Out[i]);
            if (c == 0x1b && i + 1 < Out.size() && Out[i + 1] == '[') {
                std::size_t j = i + 2;
                std::vector<int> numbers{0};
                while (j < Out.size() && ((Out[j] >= '0' && Out[j] <= '9') || Out[j] == ';')) {
                    if (Out[j] == ';')
                        numbers.push_back(0);
                    else
                        numbers.back() = numbers.back() * 10 + (Out[j] - '0');
                    ++j;
                }
                const char op = j < Out.size() ? Out[j] : '\0';
                if (op == 'J' && numbers[0] == 2)
                    Clear();
                if (op == 'H') {
                    Row = numbers.size() > 0 && numbers[0] > 0 ? numbers[0] : 1;
                    Col = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1;
                }
                i = j + 1;
                continue;
            }
            if (c == '\n') {
                NewLine();
                ++i;
                continue;
            }
            if (c == '\r') {
                Col = 1;
                ++i;
                continue;
            }
            if (c == '\b') {
                if (Col > 1)
                    --Col;
                ++i;
                continue;
            }
            std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            if (Col > Columns) {
                NewLine();
            }
            Cells[std::size_t(Row - 1)][std::size_t(Col - 1)] = std::string(Out.substr(i, len));
            ++Col;
            i += len;
        }
    }

    // The text of Width cells from column X, row Y.
    std::string At(int X, int Y, int Width) const
    {
        std::string s;
        for (int x = X; x < X + Width && x <= Columns; ++x)
            s += Cells[std::size_t(Y - 1)][std::size_t(x - 1)];
        return s;
    }
    std::string RowText(int Y) const { return At(1, Y, Columns); }
    std::string Text() const
    {
        std::string s;
        for (int y = 1; y <= Rows; ++y)
            s += RowText(y) + "\n";
        return s;
    }

    int Row = 1, Col = 1;

private:
    void Clear()
    {
        Cells.assign(Rows, std::vector<std::string>(Columns, " "));
        Row = Col = 1;
    }
    void NewLine()
    {
        Col = 1;
        if (Row == Rows) {
            Cells.erase(Cells.begin());
            Cells.emplace_back(Columns, " ");
        } else {
            ++Row;
        }
    }

    std::vector<std::vector<std::string>> Cells;
};
