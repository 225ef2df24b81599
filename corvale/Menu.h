#pragma once

#include "Config.h"
#include "Strings.h"

#include <cstddef>
#include <string>
#include <vector>

class Console;

// The full-screen menu of per-map settings: draws the screen, reads keys, edits the settings.
class Menu {
public:
    enum class Result { Go, Quit };
    enum class Step { Continue, Go, Quit };

    Menu(Settings& S, const ConfigFile& Cfg, Console& Con, std::vector<Strings> Maps);

    void DrawFixed();
    void ShowValues();
    // Names the keys whose defaults are in use because the configuration file lacks them or holds no
    // usable number for them, on the last row; clears the row when there are none.
    void ShowMissing(const ConfigGaps& Gaps);
    // Runs until Enter (Go) or q, Q or the end of the keys (Quit, after the abort text).
    Result Loop();
    // Acts on one key (13 is Enter). Throws EEndOfKeys when a key it waits for never comes.
    Step HandleKey(int Key);

    std::size_t index = 0;

private:
    MapSettings& Current() { return FSettings.Maps.at(index); }
    void Toggle(bool& Tog, int X, int Y);
    void WriteX(int X, int Y);
    void WriteS(int X, int Y);
    void WriteMark(bool On, int X, int Y);
    void ToggleThreads(bool& Tog, int& threads, int MarkX, int MarkY, int FieldX, int FieldY);
    void ToggleC(bool& Tog, int& threads) { ToggleThreads(Tog, threads, 9, 9, 21, 9); }
    void ToggleI(bool& Tog, int& threads) { ToggleThreads(Tog, threads, 56, 8, 68, 8); }
    void ToggleM(bool& Tog, int& threads) { ToggleThreads(Tog, threads, 39, 17, 51, 17); }
    void ToggleD(bool& Tog, Strings& path);
    void ToggleJ(bool& Tog, int& level);
    void TextureWad();
    void Redirection();
    void Directory(Strings& Dir, int X, int Y);
    void Next(bool AtArrival);
    void Previous();
    void RedrawMap();
    void RedrawRedirect();
    void WriteWadLine();
    void WriteField(const Strings& Value, int X, int Y, int Width);
    void WriteNumber(int Value, int X, int Y, int Width, bool Clear);
    void ReadWord(Strings& Target, int X, int Y, int Width);
    void Message(const char* Text, int X = 62);

    Settings& FSettings;
    const ConfigFile& FCfg;
    Console& FCon;
    std::vector<Strings> FMaps;
};
