/*
 * Drives the whole program: banner, configuration, menu and map run, in that order. RunCorvale
 * checks the configuration file before switching the terminal to single-key mode, and turns to
 * FirstRunDialogue only when the file cannot be opened. The settings of map 0 are loaded into the
 * menu and copied to every other map before the menu loop. The terminal gets its own mode back
 * before the run writes tool lines through a ShownStream, and the exit status follows the count of
 * failed maps.
 */
#include "Corvale.h"

#include "Console.h"
#include "Fatal.h"
#include "MapRun.h"
#include "Menu.h"

#include <filesystem>
#include <istream>
#include <ostream>

// Only map 0 is set; the caller asks for the directories and the wad afterwards.
void FirstRunDefaults(Settings& S) {
    S.Maps.at(0) = DefaultMapSettings();
    S.redir = false;
    S.RedirectFile = kDefaultRedirectFile;
}

bool FirstRunDialogue(Console& Con, const ConfigFile& Cfg) {
    char answer = 0;
    for (;;) {
        Con.Write("\n\n\n     Unable to open CORVALE.CFG for config reading.\n");
        Con.Write("     Corvale must have a config file to run.  Create a new one? (Y/N): ");
        answer = 0;
        // Input that has ended can never answer: take it as no rather than asking for ever.
        if (!(Con.Typed() >> answer)) answer = 'n';
        // The first letter answers; the rest of the typed line ("es" of "yes") is no later answer.
        Con.DiscardTypedLine();
        if (answer == 'y' || answer == 'Y' || answer == 'n' || answer == 'N') break;
    }
    Con.ClrScr();
    if (answer == 'n' || answer == 'N') return false;

    // One map is enough here, since only map 0 is saved and RunCorvale loads it back into its own
    // Settings.
    Settings s(1);
    FirstRunDefaults(s);
    Con.WriteAt(7, 5, "I need to know what directory QBsp, Vis, and Light are located.");
    Con.WriteAt(7, 8, "Directory: ");
    Con.Typed() >> s.UtilDir;
    DropTrailingSeparator(s.UtilDir);
    Con.WriteAt(7, 12, "What directory would you like your .BSP files placed?");
    Con.WriteAt(7, 14, "Directory: ");
    Con.Typed() >> s.OutputDir;
    DropTrailingSeparator(s.OutputDir);
    Con.WriteAt(7, 16, "QBsp needs a Wad2 file containg texture information to make a .bsp file.");
    Con.WriteAt(7, 17, "Corvale can automatically scan .map files and insert the correct path");
    Con.WriteAt(7, 18, "to the Wad2 file you use for Quake textures.");
    Con.WriteAt(18, 19, "Would you like this to be done? (Y/N): ");
    char wad = 0;
    Con.Typed() >> wad;
    // Typing "yes" leaves "es" after the 'y' that was read; without the discard, that rest would
    // become the wad path.
    Con.DiscardTypedLine();
    MapSettings& m = s.Maps[0];
    if (wad == 'y' || wad == 'Y') {
        m.tog_t = true;
        Con.WriteAt(7, 20, "Full path and filename of texture wad: ");
        Con.Typed() >> m.WadFile;
    } else {
        m.tog_t = false;
        m.WadFile = kNoWadFile;
    }
    Con.ClrScr();
    // The message names the absolute path when it can be worked out, otherwise the path as
    // configured.
    if (const Written saved = Cfg.Save(s, 0); !saved) {
        std::error_code ec;
        const std::filesystem::path where = std::filesystem::absolute(Cfg.Path(), ec);
        throw EFatal("\ncorvale: the settings could not be written to " + (ec ? Cfg.Path() : where.string()) +
                     ": " + saved.Why + "\n");
    }
    // The banner is drawn again because the ClrScr above wiped it.
    Con.WriteAt(27, 1, "Corvale v1.1");
    return true;
}

int RunCorvale(const std::vector<Strings>& Maps, Console& Con, std::ostream& Err, const ConfigFile& Cfg) {
    Con.Write("\n---CORVALE---\n");
    if (Maps.empty()) {
        Con.Write("Usage:  CORVALE [FILENAME.MAP FILENAME.MAP ...]\n");
        Con.Flush();
        return 0;
    }
    // A file that is there but cannot be read is no first run: the dialogue would only replace it.
    if (const std::string why = Cfg.Unreadable(); !why.empty()) {
        Con.Flush();
        Err << "corvale: " << Cfg.Path() << " is there but cannot be read (" << why
            << "); it was left as it is.\n";
        Err.flush();
        return -1;
    }
    Settings s(Maps.size());
    Con.BeginScreen();
    Con.ClrScr();
    Con.WriteAt(27, 1, "Corvale v1.1");
    bool created = true;
    try {
        // The dialogue runs only when the file cannot be opened; keys running out, or Q on a
        // too-small terminal, count as declining.
        created = Cfg.CanOpen() || FirstRunDialogue(Con, Cfg);
    } catch (const EEndOfKeys&) {
        created = false;
    }
    if (!created) {
        // The terminal gets its own settings back before the program ends.
        Con.Restore();
        Con.Flush();
        return -1;
    }

    Menu menu(s, Cfg, Con, Maps);
    menu.DrawFixed();
    const ConfigGaps gaps = Cfg.Load(s, 0);
    menu.ShowValues();
    if (!gaps.Empty()) menu.ShowMissing(gaps);
    // The file holds one set of settings, so each map starts from map 0's.
    for (std::size_t k = 1; k < s.Maps.size(); ++k)
        s.Maps[k] = s.Maps[0];
    if (menu.Loop() == Menu::Result::Quit) {
        Con.Restore();
        return -1;
    }

    // The tools then write to a terminal in its own mode, below a cleared screen.
    Con.Restore();
    Con.ClrScr();
    Con.Flush();
    // The run writes names as they were typed or stored: shown as the menu shows them.
    ShownStream out(Con.Screen());
    const int failed = RunMaps(s, Maps, out, Err);
    out.flush();
    Con.Flush();
    // For example, 2 failed maps out of 3 give status 1.
    return failed > 0 ? 1 : 0;
}
