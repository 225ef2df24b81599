/*
 * Tests the program's settings: reading and writing its ini file under the configuration home, the
 * first-time notice that gates a start, parsing of number and colour texts, and how a hand-edited
 * file is kept. ReadSettings creates the global property objects and shows the notice through the
 * scripted dialogs when the file is missing or holds version 0.0. WriteSettings writes those
 * objects back and frees them, so tests call the two in that order. Each test that touches the
 * file first points the configuration home at a fresh temporary folder, so runs never see the
 * user's own settings or each other's.
 */
#include "ScriptedDialogs.h"

#include "app/FirstTimeForm.h"
#include "app/PropertiesUnit.h"
#include "platform/Exceptions.h"
#include "tests/AsOrdinaryUser.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Points the settings at a fresh folder of its own while it lives.
class SettingsFolder {
public:
    // The old value is saved before it is replaced, and the destructor puts it back; an unset
    // variable comes back as an empty one, which the path test below shows leads to the home
    // folder's .config.
    SettingsFolder() : FOld(qgetenv("XDG_CONFIG_HOME")) {
        EXPECT_TRUE(FDir.isValid());
        qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8());
    }
    ~SettingsFolder() { qputenv("XDG_CONFIG_HOME", FOld); }
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;

    // The same subfolder and file name that SettingsFilePath builds, as the path test below
    // checks.
    QString Dir() const { return FDir.path() + "/tamsel"; }
    QString File() const { return Dir() + "/Tamsel - MipMap Texture Tool.ini"; }
    // Creates the subfolder first, since the temporary folder starts empty.
    void Write(const QByteArray& Text) const {
        QDir().mkpath(Dir());
        QFile file(File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text);
    }
    // A missing file reads as a marker text, so it can never equal an expected file content, not
    // even an empty one.
    QByteArray Read() const {
        QFile file(File());
        if (!file.open(QIODevice::ReadOnly)) return "<no file>";
        return file.readAll();
    }

private:
    // Value of XDG_CONFIG_HOME before this object changed it.
    QByteArray FOld;
    // Removed with its contents when the object is destroyed.
    QTemporaryDir FDir;
};

// Answers the first-time notice with Result, checking that it is the notice.
std::function<int(QDialog&)> AnswerNotice(int Result) {
    return [Result](QDialog& Dialog) {
        EXPECT_EQ(Dialog.windowTitle(), "Important! Please read!");
        EXPECT_NE(dynamic_cast<TFirstTimeNoticeForm*>(&Dialog), nullptr);
        return Result;
    };
}

// Reads and writes the settings once, as a run of the program does.
void RunProgram() {
    ReadSettings();
    WriteSettings();
}

// The exact file a first start writes, with the palette path built from the test program's own
// folder. The colour lines hold 0x80000005 in decimal, which IntegerTexts shows is -2147483643.
QByteArray DefaultFile() {
    const QByteArray programDir = QCoreApplication::applicationDirPath().toUtf8() + "/";
    return "[Application Information]\n"
           "Version=1.5\n"
           "\n"
           "[Application Properties]\n"
           "GlobalPalettePath=" +
           programDir +
           "palette.lmp\n"
           "DiscardBitmapOnPaste=1\n"
           "\n"
           "[Browser Properties]\n"
           "DisplayGraphicWidth=128\n"
           "DisplayGraphicHeight=128\n"
           "DisplayMaxZoomFactor=3\n"
           "BackGroundColor=-2147483643\n"
           "UseWadPalette=2\n"
           "\n"
           "[Editor Properties]\n"
           "TileVerticalCount=3\n"
           "TileHorizontalCount=3\n"
           "ZoomRate=2\n"
           "BackGroundColor=-2147483643\n";
}

} // namespace

TEST(Settings, FirstStartShowsTheNoticeAndWritesEveryDefault) {
    SettingsFolder folder;
    TScriptedDialogs script;
    script.Dialogs.push_back(AnswerNotice(QDialog::Accepted));
    // The notice appears because the temporary folder holds no file yet.
    ReadSettings();
    EXPECT_FALSE(SettingsQuitRequested());
    EXPECT_EQ(ApplicationProperties->Version, "1.5");
    EXPECT_EQ(MainFormProperties->GlobalPalettePath,
              QFile::encodeName(QCoreApplication::applicationDirPath()) + "/palette.lmp");
    EXPECT_TRUE(MainFormProperties->DiscardBitmapOnPaste);
    EXPECT_EQ(BrowserProperties->BackGroundColor, clWindow);
    EXPECT_EQ(EditorProperties->ZoomRate, 2);
    WriteSettings();
    // WriteSettings frees the property objects as well as writing them.
    EXPECT_EQ(ApplicationProperties, nullptr);
    EXPECT_EQ(folder.Read(), DefaultFile());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(folder.Dir()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // The next start shows no notice and changes nothing.
    RunProgram();
    EXPECT_EQ(folder.Read(), DefaultFile());
}

TEST(Settings, CancelledNoticeWritesNothingAndAsksAgainNextTime) {
    SettingsFolder folder;
    TScriptedDialogs script;
    script.Dialogs.push_back(AnswerNotice(QDialog::Rejected));
    ReadSettings();
    EXPECT_TRUE(SettingsQuitRequested());
    // A cancelled notice turns writing off, so WriteSettings leaves no file, and the next start
    // finds none and asks again.
    EXPECT_FALSE(SettingsWriteEnabled);
    // The program still starts on the defaults before it ends.
    ASSERT_NE(BrowserProperties, nullptr);
    EXPECT_EQ(BrowserProperties->DisplayGraphicWidth, 128);
    WriteSettings();
    EXPECT_FALSE(QFileInfo::exists(folder.File()));

    script.Dialogs.push_back(AnswerNotice(QDialog::Accepted));
    ReadSettings();
    EXPECT_FALSE(SettingsQuitRequested());
    WriteSettings();
    EXPECT_EQ(folder.Read(), DefaultFile());
}

TEST(Settings, StoredTextsReadAndWriteBack) {
    struct TCase {
        const char* Name;
        const char* Section;
        const char* Value;
        const char* Stored;  // null: the value is absent
        const char* Written; // the text written back at exit
        bool Notice;
    };
    const TCase cases[] = {
        {"VersionZeroAsksAgain", "Application Information", "Version", "0.0", "1.5", true},
        {"OtherVersionStays", "Application Information", "Version", "2.0", "2.0", false},
        {"HexColourWrittenDecimal", "Browser Properties", "BackGroundColor", "0x80000005", "-2147483643",
         false},
        {"DollarHex", "Editor Properties", "BackGroundColor", "$FF", "255", false},
        {"NoNumberGivesDefault", "Browser Properties", "DisplayGraphicWidth", "abc", "128", false},
        {"EmptyNumberGivesDefault", "Browser Properties", "DisplayGraphicHeight", "", "128", false},
        {"BooleanOtherThanZeroIsTrue", "Application Properties", "DiscardBitmapOnPaste", "5", "1", false},
        {"BooleanZero", "Application Properties", "DiscardBitmapOnPaste", "0", "0", false},
        {"BooleanNoNumberGivesDefault", "Application Properties", "DiscardBitmapOnPaste", "yes", "1", false},
        {"UseWadPaletteAnyValue", "Browser Properties", "UseWadPalette", "7", "7", false},
        {"EmptyPathStaysEmpty", "Application Properties", "GlobalPalettePath", "", "", false},
        {"PathKeptAsTyped", "Application Properties", "GlobalPalettePath", "/home/me/q 1/palette.lmp",
         "/home/me/q 1/palette.lmp", false},
        {"NameAnyCase", "editor properties", "zoomrate", "4", "4", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SettingsFolder folder;
        // Each file starts with the current version so that no notice appears, except in the
        // version rows, where the row's own line must be the only Version line.
        QByteArray text = "[Application Information]\nVersion=1.5\n";
        if (QByteArray(c.Value) == "Version") text.clear();
        text += QByteArray("[") + c.Section + "]\n" + c.Value + "=" + c.Stored + "\n";
        folder.Write(text);
        TScriptedDialogs script;
        // Only version 0.0 brings the notice back, and the script answers it with OK.
        if (c.Notice) script.Dialogs.push_back(AnswerNotice(QDialog::Accepted));
        RunProgram();
        const QByteArray written = folder.Read();
        // The surrounding newlines make the check match a whole line, not the end of a longer key
        // or value. The rows show that written text keeps names in their stored case and turns hex
        // and other number spellings into plain decimal.
        const QByteArray line = QByteArray("\n") + c.Value + "=" + c.Written + "\n";
        EXPECT_TRUE(written.contains(line)) << written.toStdString();
    }
}

TEST(Settings, ValuesReachTheSettingsObjects) {
    SettingsFolder folder;
    // Mixes good, malformed and unusual values in one file: malformed numbers fall back to their
    // defaults, while a negative count such as -4 is taken as it stands.
    folder.Write(
        "[Application Information]\nVersion=1.5\n"
        "[Browser Properties]\nBackGroundColor=0x80000005\nDisplayGraphicWidth=abc\nUseWadPalette=7\n"
        "DisplayMaxZoomFactor=0x\n"
        "[Application Properties]\nGlobalPalettePath=\nDiscardBitmapOnPaste=5\n"
        "[Editor Properties]\nBackGroundColor=$0000FF\nTileVerticalCount=-4\n");
    TScriptedDialogs script;
    // No notice is queued, since version 1.5 is stored.
    ReadSettings();
    EXPECT_EQ(BrowserProperties->BackGroundColor, clWindow);
    EXPECT_EQ(BrowserProperties->DisplayGraphicWidth, 128);
    EXPECT_EQ(BrowserProperties->UseWadPalette, 7);
    EXPECT_EQ(BrowserProperties->DisplayMaxZoomFactor, 3);
    EXPECT_EQ(MainFormProperties->GlobalPalettePath, "");
    EXPECT_TRUE(MainFormProperties->DiscardBitmapOnPaste);
    EXPECT_EQ(EditorProperties->BackGroundColor, 0xFF);
    EXPECT_EQ(EditorProperties->TileVerticalCount, -4);
    WriteSettings();
}

TEST(Settings, IntegerTexts) {
    constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    const struct {
        const char* Text;
        std::int32_t Value;
    } cases[] = {
        {"0", 0},
        {"128", 128},
        {"-2147483643", -2147483643},
        {"2147483647", 2147483647},
        {"-2147483648", Min},
        {"2147483648", 7}, // too large: default
        {"0x80000005", -2147483643},
        {"0X1f", 31},
        {"0xFFFFFFFF", -1},
        {"0x100000000", 7}, // more than 32 bits
        {"0x", 7},          // not longer than 2: decimal, and no number
        {"0xG", 7},
        {"$10", 16},
        {"-$10", -16},
        {"$", 7},
        {"+12", 12},
        {" 12", 12},
        {"12 ", 7},
        {"1.5", 7},
        {"", 7},
        {"-", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Every case passes 7 as the default, so 7 in the table marks a text that is not a number.
        // Decimal may carry a sign and leading spaces but nothing after. Hex comes after 0x or 0X,
        // or after $ with an optional minus, and may use all 32 bits, so 0xFFFFFFFF wraps to -1.
        EXPECT_EQ(ParseIntegerText(c.Text, 7), c.Value);
    }
}

TEST(Settings, HandEditedFileKeepsItsLinesAndBytes) {
    SettingsFolder folder;
    // A path in Latin-1, as an older system left it: not UTF-8.
    const QByteArray path = "/home/me/qu\xE9k\xE9/palette.lmp";
    // Holds a comment before the first section, a key the program does not know, blank lines and
    // comments inside sections, spaces around names and values, and a section it never uses.
    const QByteArray before = "; written by hand\n"
                              "[Application Information]\nVersion=1.5\nInstalledBy=me\n\n"
                              "# where the palette lives\n"
                              "[Application Properties]\n"
                              "  GlobalPalettePath = " +
                              path +
                              " \t\n"
                              "DiscardBitmapOnPaste = 0\n\n"
                              "[Browser Properties]\n"
                              "DisplayGraphicWidth = 0x40\n"
                              "; the rest as they come\n\n"
                              "[Window Places]\nMain=1,2,3,4\n"
                              "; the end\n";
    folder.Write(before);
    TScriptedDialogs script;
    ReadSettings();
    // The path comes back as the same bytes, not reinterpreted as UTF-8.
    EXPECT_EQ(MainFormProperties->GlobalPalettePath, path);
    EXPECT_FALSE(MainFormProperties->DiscardBitmapOnPaste);
    EXPECT_EQ(BrowserProperties->DisplayGraphicWidth, 64);
    WriteSettings();
    // Lines whose value stays are kept as they stood; a changed value is written plainly, and values new to
    // a section join it ahead of the comment and blank line that end it.
    const QByteArray after = "; written by hand\n"
                             "[Application Information]\nVersion=1.5\nInstalledBy=me\n\n"
                             "# where the palette lives\n"
                             "[Application Properties]\n"
                             "  GlobalPalettePath = " +
                             path +
                             " \t\n"
                             "DiscardBitmapOnPaste = 0\n\n"
                             "[Browser Properties]\n"
                             "DisplayGraphicWidth=64\n"
                             "DisplayGraphicHeight=128\nDisplayMaxZoomFactor=3\nBackGroundColor=-2147483643\n"
                             "UseWadPalette=2\n"
                             "; the rest as they come\n\n"
                             "[Window Places]\nMain=1,2,3,4\n"
                             "; the end\n"
                             "\n[Editor Properties]\nTileVerticalCount=3\nTileHorizontalCount=3\nZoomRate=2\n"
                             "BackGroundColor=-2147483643\n";
    // The missing Editor Properties section is added at the very end, set off by a blank line,
    // after the unknown section and the final comment.
    EXPECT_EQ(folder.Read(), after);
    // A second run changes nothing.
    RunProgram();
    EXPECT_EQ(folder.Read(), after);
}

TEST(Settings, FileEditedOnWindowsReads) {
    SettingsFolder folder;
    // Starts with a UTF-8 byte order mark, uses CR LF line ends, and puts Browser Properties
    // before the version section.
    folder.Write("\xEF\xBB\xBF[Browser Properties]\r\nDisplayGraphicWidth=64\r\n"
                 "[Application Information]\r\nVersion=1.5\r\n");
    TScriptedDialogs script;
    ReadSettings();
    EXPECT_EQ(BrowserProperties->DisplayGraphicWidth, 64);
    WriteSettings();
    // Written back without the mark and with plain LF, keeping the file's own section order.
    EXPECT_TRUE(folder.Read().startsWith("[Browser Properties]\nDisplayGraphicWidth=64\n"))
        << folder.Read().toStdString();
}

TEST(Settings, FileThatIsNoFileIsReportedAndLeftAlone) {
    SettingsFolder folder;
    // A folder at the file's own path makes opening it fail.
    ASSERT_TRUE(QDir().mkpath(folder.File()));
    TScriptedDialogs script;
    ReadSettings();
    ASSERT_EQ(script.Errors.size(), 1);
    EXPECT_TRUE(script.Errors[0].contains(folder.File())) << script.Errors[0].toStdString();
    // The failure is reported once with the path and turns writing off without ending the program,
    // so the folder stays as it was.
    EXPECT_FALSE(SettingsWriteEnabled);
    EXPECT_FALSE(SettingsQuitRequested());
    EXPECT_EQ(BrowserProperties->DisplayGraphicWidth, 128);
    WriteSettings();
    EXPECT_TRUE(QFileInfo(folder.File()).isDir());
}

TEST(Settings, UnreadableFileIsReportedAndNotReplaced) {
    // File permissions do not stop the superuser, so the read can only fail when run as an
    // ordinary user.
    RUN_AS_ORDINARY_USER();
    SettingsFolder folder;
    folder.Write("[Browser Properties]\nDisplayGraphicWidth=64\n");
    // Write-only: the file exists but cannot be read.
    ASSERT_TRUE(QFile::setPermissions(folder.File(), QFileDevice::WriteOwner));
    TScriptedDialogs script;
    ReadSettings();
    EXPECT_EQ(script.Errors.size(), 1);
    EXPECT_EQ(BrowserProperties->DisplayGraphicWidth, 128);
    WriteSettings();
    // Read access comes back so the test can see that WriteSettings left the content alone.
    QFile::setPermissions(folder.File(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(folder.Read(), "[Browser Properties]\nDisplayGraphicWidth=64\n");
}

TEST(Settings, WriteFailureIsAnError) {
    SettingsFolder folder;
    // The settings folder's place is taken by a file.
    {
        // A plain file where the settings folder should go makes creating the folder, and so
        // writing, fail.
        QFile blocker(folder.Dir());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    TScriptedDialogs script;
    // With no file in place, the first start shows the notice.
    script.Dialogs.push_back(AnswerNotice(QDialog::Accepted));
    ReadSettings();
    EXPECT_THROW(WriteSettings(), Exception);
    // The objects are freed even though writing threw.
    EXPECT_EQ(ApplicationProperties, nullptr);
    EXPECT_EQ(EditorProperties, nullptr);
}

TEST(Settings, ColoursOfTheSettings) {
    const QPalette palette = QApplication::palette();
    // Red sits in the lowest byte, then green and blue, so 0x00804020 is red 0x20, green 0x40 and
    // blue 0x80. The three values below with the top bit set map to roles of the application's
    // palette.
    EXPECT_EQ(ColorToQColor(0x000000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColorToQColor(0x00804020), QColor(0x20, 0x40, 0x80));
    EXPECT_EQ(ColorToQColor(clWindow), palette.color(QPalette::Base));
    EXPECT_EQ(ColorToQColor(static_cast<std::int32_t>(0x8000000Fu)), palette.color(QPalette::Button));
    EXPECT_EQ(ColorToQColor(static_cast<std::int32_t>(0x80000008u)), palette.color(QPalette::Text));
}

TEST(Settings, FileLivesUnderTheConfigHome) {
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    // An absolute XDG_CONFIG_HOME is used as the base; an empty one falls back to .config in the
    // home folder.
    qputenv("XDG_CONFIG_HOME", "/somewhere/conf");
    EXPECT_EQ(SettingsFilePath(), "/somewhere/conf/tamsel/Tamsel - MipMap Texture Tool.ini");
    qputenv("XDG_CONFIG_HOME", "");
    EXPECT_EQ(SettingsFilePath(), QDir::homePath() + "/.config/tamsel/Tamsel - MipMap Texture Tool.ini");
    // Restores the variable so later tests see it unchanged.
    qputenv("XDG_CONFIG_HOME", old);
}

TEST(FirstTimeNotice, ShowsTheTextAndClosesAsCancelByItsCloseBox) {
    TFirstTimeNoticeForm form;
    const QStringList lines = TFirstTimeNoticeForm::NoticeLines();
    // The test fixes only some lines; the notice must hold at least 26.
    ASSERT_GE(lines.size(), 26);
    EXPECT_EQ(lines[0], "This is Tamsel version 1.5.");
    EXPECT_EQ(lines[21], "Try and keep your wad files below 1MB if you have less then 32 MB of RAM.");
    EXPECT_EQ(lines[23], "Remember to save your work frequently, using backups freely.");
    EXPECT_EQ(lines[24], "");
    EXPECT_TRUE(lines[25].contains("issue tracker"));
    EXPECT_TRUE(form.b_OK->isDefault());
    form.show();
    // Closing by the close box gives Rejected, the same result the scripted cancel returns above,
    // which makes ReadSettings request quitting.
    form.close();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}
