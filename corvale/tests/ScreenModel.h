/*
 * Keeps a grid of cells, each holding the bytes of one character, and a 1-based cursor. Feed walks
 * the output byte by byte, acting on escape sequences and control bytes and placing each UTF-8
 * character by the width wcwidth gives it. At, RowText and Text read the grid back, and Row and
 * Col stay public so a test can check where the cursor ended.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <locale.h>
#include <string>
#include <string_view>
#include <vector>

// An 80 by 25 screen fed with the console's output, as a UTF-8 terminal shows it: VT100 clear and
// cursor moves, UTF-8 text (a wide character takes two cells, a combining mark joins the cell
// before), line feed to the start of the next row, backspace, wrapping and scrolling at the bottom.
// Any other escape sequence fails the test that feeds it.
class ScreenModel {
public:
    static constexpr int Columns = 80, Rows = 25;

    ScreenModel() { Clear(); }
    explicit ScreenModel(std::string_view Output) : ScreenModel() { Feed(Output); }

    void Feed(std::string_view Out) {
        for (std::size_t i = 0; i < Out.size();) {
            const unsigned char c = static_cast<unsigned char>(Out[i]);
            if (c == 0x1b && i + 1 < Out.size() && Out[i + 1] == '[') {
                std::size_t j = i + 2;
                // Parameters start as one zero and each semicolon opens another, so ESC[5;10H
                // gives {5, 10} and ESC[H gives {0}, which the H branch reads as row 1, column 1.
                std::vector<int> numbers{0};
                while (j < Out.size() && ((Out[j] >= '0' && Out[j] <= '9') || Out[j] == ';')) {
                    if (Out[j] == ';')
                        numbers.push_back(0);
                    else
                        numbers.back() = numbers.back() * 10 + (Out[j] - '0');
                    ++j;
                }
                const char op = j < Out.size() ? Out[j] : '\0';
                EXPECT_TRUE((op == 'J' && numbers[0] == 2) || op == 'H')
                    << "unknown sequence " << Out.substr(i, j + 1 - i);
                if (op == 'J' && numbers[0] == 2) Clear();
                if (op == 'H') {
                    Row = !numbers.empty() && numbers[0] > 0 ? numbers[0] : 1;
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
                if (Col > 1) --Col;
                ++i;
                continue;
            }
            EXPECT_TRUE(c >= 0x20 && c != 0x7f) << "control byte " << int(c) << " written";
            EXPECT_TRUE(c < 0x80 || (c >= 0xC2 && c <= 0xF4)) << "lone byte " << int(c) << " written";
            // The lead byte gives the length (0xE4, for example, gives three bytes), cut to what
            // remains so a truncated character never reads past the end.
            const std::size_t len = std::min(Out.size() - i, std::size_t(c < 0x80   ? 1
                                                                         : c < 0xE0 ? 2
                                                                         : c < 0xF0 ? 3
                                                                                    : 4));
            const std::string ch(Out.substr(i, len));
            i += len;
            const int width = Width(ch);
            if (width == 0) {
                // A combining mark joins the cell left of the cursor, and at column 1 it is
                // dropped. After a full row Col is 81, so Col - 2 is then the last cell.
                if (Col > 1) Cells[std::size_t(Row - 1)][std::size_t(Col - 2)] += ch;
                continue;
            }
            // Wrapping is deferred: writing column 80 leaves Col at 81, and only the next
            // character moves down. A wide character at column 80 wraps at once, since 80 + 2 - 1
            // > 80.
            if (Col + width - 1 > Columns) {
                NewLine();
            }
            Cells[std::size_t(Row - 1)][std::size_t(Col - 1)] = ch;
            // The second cell of a wide character holds nothing, so reading the row back yields
            // the character once.
            if (width == 2) Cells[std::size_t(Row - 1)][std::size_t(Col)] = "";
            Col += width;
        }
    }

    // The text of Width cells from column X, row Y.
    std::string At(int X, int Y, int Width) const {
        std::string s;
        for (int x = X; x < X + Width && x <= Columns; ++x)
            s += Cells[std::size_t(Y - 1)][std::size_t(x - 1)];
        return s;
    }
    std::string RowText(int Y) const { return At(1, Y, Columns); }
    std::string Text() const {
        std::string s;
        for (int y = 1; y <= Rows; ++y)
            s += RowText(y) + "\n";
        return s;
    }

    int Row = 1, Col = 1;

private:
    static int Width(const std::string& Ch) {
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        wchar_t wc = 0;
        std::mbstate_t state{};
        const locale_t old = uselocale(utf8);
        // The conversion must take every byte. A partial or invalid sequence gives -1, as wcwidth
        // does for an unprintable character; both fail the test but count as one cell, so feeding
        // goes on.
        const std::size_t n = std::mbrtowc(&wc, Ch.data(), Ch.size(), &state);
        const int w = n == Ch.size() ? wcwidth(wc) : -1;
        uselocale(old);
        EXPECT_GE(w, 0) << "unprintable character written: " << Ch;
        return w < 0 ? 1 : w;
    }

    void Clear() {
        Cells.assign(Rows, std::vector<std::string>(Columns, " "));
        Row = Col = 1;
    }
    void NewLine() {
        Col = 1;
        // At the bottom row the top row is dropped and a blank one is added, so the cursor stays
        // on row 25.
        if (Row == Rows) {
            Cells.erase(Cells.begin());
            Cells.emplace_back(Columns, " ");
        } else {
            ++Row;
        }
    }

    std::vector<std::vector<std::string>> Cells;
};
