// The program as a user meets it, on a real X display (ctest runs these under xvfb-run with the xcb
// platform; elsewhere they skip): the first-time notice, File|Open of a real library, rename, a new item,
// Save As, then the saved file read back with the model layer and the thumbnails checked on the screen; and
// an edited texture copied from one tamsel process and pasted into a new library by a second one.
#include "app/BrowserForm.h"
#include "app/BrowserGrid.h"
#include "app/CreateGraphicDialogForm.h"
#include "app/EditorForm.h"
#include "app/FirstTimeForm.h"
#include "app/Main.h"
#include "app/MainDataModuleUnit.h"
#include "app/PropertiesUnit.h"
#include "app/QtClipboard.h"
#include "library/FlatGraphicUnit.h"
#include "library/LibWadFileUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "library/PaletteGraphicUnit.h"
#include "library/PaletteUnit.h"
#include "platform/Geometry.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

// Generous: the sanitizer build is slow to draw 228 thumbnails.
constexpr int kWaitMs = 60000;

QString FixturesDir() {
    const QString fromEnvironment = qEnvironmentVariable("TAMSEL_FIXTURES_DIR");
    return fromEnvironment.isEmpty() ? QString::fromUtf8(TAMSEL_FIXTURES_DIR) : fromEnvironment;
}

bool OnX() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

#define SKIP_UNLESS_ON_X_WITH(fixture)                                                                       \
    if (!OnX()) GTEST_SKIP() << "needs a real X display: ctest runs it under xvfb-run as tamsel.app.e2e";    \
    if (!QFile::exists(fixture))                                                                             \
    GTEST_SKIP() << "fixture " << QString(fixture).toStdString() << " absent (set TAMSEL_FIXTURES_DIR)"

// Sets an environment variable for one test and puts the old value back.
class TEnvironment {
public:
    TEnvironment(const char* Name, const QString& Value) : FName(Name), FOld(qgetenv(Name)) {
        qputenv(Name, Value.toLocal8Bit());
    }
    ~TEnvironment() { qputenv(FName, FOld); }

private:
    const char* FName;
    QByteArray FOld;
};

// Answers the next modal dialog of class T, once it is up on the screen, as a user would. An answer can be
// lost on a busy machine (a completion list that shows late takes the Enter key), so a dialog still up a
// while after its answer is answered again. Records a failure, and closes what is left open so that the test
// ends rather than hangs, when no dialog comes or the dialog stays within the wait.
template <class T> void WhenModal(std::function<void(T&)> Answer) {
    struct TState {
        QElapsedTimer Clock;
        QPointer<T> Answered;
        bool AnsweredOnce = false;
        bool Busy = false;
        qint64 AnsweredAt = 0;
    };
    auto* timer = new QTimer();
    auto state = std::make_shared<TState>();
    state->Clock.start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, state, Answer] {
        const std::shared_ptr<TState> keep = state; // the timer may go while an answer runs
        if (keep->Clock.elapsed() > kWaitMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << (keep->AnsweredOnce ? "this answer did not close the " : "no ")
                          << T::staticMetaObject.className() << (keep->AnsweredOnce ? "" : " came up");
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        // the keys and clicks of an answer let this timer run again: one answer at a time
        if (keep->Busy) return;
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        const bool up =
            dialog && dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed();
        if (keep->AnsweredOnce) {
            if (keep->Answered.isNull() || !keep->Answered->isVisible()) {
                timer->stop();
                timer->deleteLater();
                return;
            }
            if (!up || dialog != keep->Answered.data() || keep->Clock.elapsed() - keep->AnsweredAt < 2000)
                return;
        } else if (!up) {
            return;
        }
        keep->Answered = dialog;
        keep->AnsweredOnce = true;
        keep->Busy = true;
        Answer(*dialog);
        keep->Busy = false;
        keep->AnsweredAt = keep->Clock.elapsed();
    });
    timer->start(20);
}

// Types Text into the field as a user would, replacing what it holds, and closes any completion list.
void TypeInto(QLineEdit& Field, const QString& Text) {
    QTest::mouseClick(&Field, Qt::LeftButton);
    QTest::keyClick(&Field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&Field, Text);
    if (QCompleter* completer = Field.completer(); completer && completer->popup())
        completer->popup()->hide();
}

// Types a path into a file dialog's name box and presses Enter.
void ChooseFile(QFileDialog& Dialog, const QString& Path) {
    auto* name = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // A dialog still reading its folder can put its own choice back into the box, or keep part of it, while
    // the path is typed: type again until the box holds the path. Nothing changes the box between the last
    // look and the Enter key, as no events are handled there.
    TypeInto(*name, Path);
    for (int attempt = 0; attempt < 50 && name->text() != Path; ++attempt) {
        QTest::qWait(100);
        TypeInto(*name, Path);
    }
    EXPECT_EQ(name->text(), Path);
    QTest::keyClick(name, Qt::Key_Return);
}

// Opens a menu of the menu bar by its Alt key and picks an item by its underlined letter.
void PickMenu(QWidget& Window, Qt::Key MenuKey, Qt::Key ItemKey) {
    QTest::keyClick(&Window, MenuKey, Qt::AltModifier);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr) << "the menu did not open";
    QTest::keyClick(popup, ItemKey);
}

using TBytes = std::vector<std::uint8_t>;

TBytes EntryData(TLibFile& Library, const std::string& Id) {
    TMemoryStream* stream = Library.GetStream(Id);
    if (!stream) return {};
    const std::span<const std::uint8_t> bytes = stream->Bytes();
    return TBytes(bytes.begin(), bytes.end());
}

std::int32_t I32(const TBytes& Bytes, std::size_t At) {
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;)
        v = (v << 8) | Bytes.at(At + i);
    return static_cast<std::int32_t>(v);
}

// The name stored inside a mip texture record: up to the first NUL of its 16 bytes.
std::string MipName(const TBytes& Record) {
    std::string name;
    for (std::size_t i = 0; i < 16 && i < Record.size() && Record[i] != 0; ++i)
        name += static_cast<char>(Record[i]);
    return name;
}

class EndToEnd : public ::testing::Test {
protected:
    // Without a window manager nobody hands the focus back to the main window when a dialog closes.
    void Activate() {
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    // A start whose settings name the game's palette and say the notice was seen already.
    void StartWithSettingsOf(const QString& PalettePath) {
        {
            TRegIniFile seed(SettingsFilePath());
            seed.WriteString("Application Information", "Version", "1.5");
            seed.WriteString("Application Properties", "GlobalPalettePath", QFile::encodeName(PalettePath));
            seed.UpdateFile();
        }
        ReadSettings();
        ASSERT_FALSE(SettingsQuitRequested());
        OpenMainWindow();
    }

    // The rest of the start, after the settings: the formats, the data module and the main window, shown and
    // active, with the start-up palette loaded.
    void OpenMainWindow() {
        RegisterFlatGraphicFormats();
        RegisterMipMapGraphicFormats();
        RegisterPaletteGraphicFormats();
        DataModule = std::make_unique<TMainDataModule>();
        Form = std::make_unique<TMainForm>();
        Form->resize(900, 700);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Activate();
        ASSERT_NE(Form->GetStartupPalette(), nullptr);
    }

    // File|Open of the library through the file dialog; its browser, maximized, or null when none opened.
    TFormBrowser* OpenLibrary(const QString& Source) {
        WhenModal<QFileDialog>([&Source](QFileDialog& Dialog) { ChooseFile(Dialog, Source); });
        PickMenu(*Form, Qt::Key_F, Qt::Key_O);
        auto* browser = qobject_cast<TFormBrowser*>(Form->ActiveChild());
        if (!browser) return nullptr;
        Form->MdiArea()->currentSubWindow()->showMaximized();
        QApplication::processEvents();
        return browser;
    }

    void TearDown() override {
        Form.reset();
        DataModule.reset();
        if (ApplicationProperties) {
            SettingsWriteEnabled = false;
            WriteSettings();
        }
    }

    std::unique_ptr<TMainDataModule> DataModule;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(EndToEnd, OpenRenameCreateAndSaveUnderANewName) {
    const QString source = FixturesDir() + "/librequake/lq_dev.wad";
    const QString palettePath = FixturesDir() + "/librequake/palette.lmp";
    SKIP_UNLESS_ON_X_WITH(source);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TEnvironment config("XDG_CONFIG_HOME", home.filePath("config"));
    {
        // A first start whose settings name the game's palette.
        TRegIniFile seed(SettingsFilePath());
        seed.WriteString("Application Properties", "GlobalPalettePath", QFile::encodeName(palettePath));
        seed.UpdateFile();
    }

    // The start as the program makes it; the user confirms the first-time notice.
    bool noticeShown = false;
    WhenModal<TFirstTimeNoticeForm>([&noticeShown](TFirstTimeNoticeForm& Notice) {
        noticeShown = true;
        QTest::mouseClick(Notice.b_OK, Qt::LeftButton);
    });
    ReadSettings();
    ASSERT_TRUE(noticeShown);
    ASSERT_FALSE(SettingsQuitRequested());
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());

    // File|Open, then the library in the file dialog.
    auto* browser = OpenLibrary(source);
    ASSERT_NE(browser, nullptr) << "no browser opened";
    ASSERT_NE(browser->EntryInfos(), nullptr);
    ASSERT_EQ(browser->EntryInfos()->Count(), 228u);
    EXPECT_FALSE(Form->FormBrowserToolBar->isHidden());

    TQuickWadFile original;
    original.LoadFromFile(source.toStdString());
    const std::unique_ptr<TLibFileEntryInfoList> originalEntries = original.GetEntryInfoList();
    const std::string firstName = (*originalEntries)[0]->Id;

    // Rename the first item: click it, Edit|Rename, type the new name.
    Activate();
    TBrowserGrid* grid = browser->Grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(0, 0).center());
    ASSERT_EQ(browser->FocusedIndex(), 0);
    WhenModal<QInputDialog>([](QInputDialog& Dialog) {
        auto* field = Dialog.findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        TypeInto(*field, "e2e renamed");
        QTest::keyClick(field, Qt::Key_Return);
    });
    PickMenu(*Form, Qt::Key_E, Qt::Key_R);
    EXPECT_EQ((*browser->EntryInfos())[0]->Id, "e2e_renamed");

    // A new mip texture through Ctrl+N and the "Create Item" dialog.
    bool createShown = false;
    WhenModal<TFormCreateGraphicDialog>([&createShown](TFormCreateGraphicDialog& Dialog) {
        createShown = true;
        QTest::mouseClick(Dialog.rb_MipMap, Qt::LeftButton);
        TypeInto(*Dialog.me_Width, "64");
        TypeInto(*Dialog.me_Height, "32");
        TypeInto(*Dialog.me_Id, "e2e new");
        QTest::mouseClick(Dialog.b_OK, Qt::LeftButton);
    });
    Activate();
    QTest::keyClick(grid->viewport(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(createShown);
    ASSERT_EQ(browser->EntryInfos()->Count(), 229u);
    EXPECT_EQ((*browser->EntryInfos())[228]->Id, "e2e_new");
    EXPECT_TRUE(browser->Modified());

    // File|Save As under a new name.
    const QString saved = home.filePath("saved.wad");
    WhenModal<QFileDialog>([&saved](QFileDialog& Dialog) { ChooseFile(Dialog, saved); });
    Activate();
    PickMenu(*Form, Qt::Key_F, Qt::Key_A);
    EXPECT_EQ(browser->FileName(), saved);
    EXPECT_FALSE(browser->Modified());

    // The saved file, read back by the model layer: every item kept, in order, the first under its new name
    // also inside the mip texture, and the new texture at the end.
    TQuickWadFile reread;
    reread.LoadFromFile(saved.toStdString());
    const std::unique_ptr<TLibFileEntryInfoList> entries = reread.GetEntryInfoList();
    ASSERT_EQ(entries->Count(), 229u);
    EXPECT_EQ((*entries)[0]->Id, "e2e_renamed");
    const TBytes renamed = EntryData(reread, "e2e_renamed");
    EXPECT_EQ(MipName(renamed), "e2e_renamed");
    TBytes renamedOriginal = EntryData(original, firstName);
    ASSERT_EQ(renamed.size(), renamedOriginal.size());
    EXPECT_TRUE(std::equal(renamed.begin() + 16, renamed.end(), renamedOriginal.begin() + 16))
        << "the texture's pixels changed with its name";
    for (std::size_t i = 1; i < 228; ++i) {
        SCOPED_TRACE((*originalEntries)[i]->Id);
        ASSERT_EQ((*entries)[i]->Id, (*originalEntries)[i]->Id);
        EXPECT_EQ((*entries)[i]->EntryType, etMipMap);
        EXPECT_TRUE(EntryData(reread, (*entries)[i]->Id) == EntryData(original, (*entries)[i]->Id));
    }
    EXPECT_EQ((*entries)[228]->Id, "e2e_new");
    EXPECT_EQ((*entries)[228]->EntryType, etMipMap);
    const TBytes created = EntryData(reread, "e2e_new");
    EXPECT_EQ(MipName(created), "e2e_new");
    EXPECT_EQ(I32(created, 16), 64);
    EXPECT_EQ(I32(created, 20), 32);

    Activate();
    // The screen: each thumbnail of the first row that the box takes at a whole scale shows the palette
    // colours of its texture's level 0, each pixel enlarged to a block of that scale. The first cell is
    // selected and drawn highlighted, so the row is checked from its second cell on.
    TMy256Palette palette;
    palette.LoadFromFile(palettePath.toStdString());
    struct TCellCheck {
        std::string Id;
        int Wrong;
        int Pixels;
        QPoint Origin;
    };
    auto compare = [&](const QImage& Screen) {
        std::vector<TCellCheck> cells;
        for (int col = 1; col < grid->ColCount() && cells.size() < 3; ++col) {
            const std::string id = (*entries)[static_cast<std::size_t>(col)]->Id;
            const TBytes record = EntryData(reread, id);
            const std::int32_t w = I32(record, 16), h = I32(record, 20), level0 = I32(record, 24);
            const QRect cell = grid->CellRect(col, 0);
            TRect box{cell.left() + 2, cell.top() + 2, cell.left() + cell.width() - 2,
                      cell.top() + cell.height() - 2 - browser->LabelHeight()};
            FitRect(box, w, h, true, BrowserProperties->DisplayMaxZoomFactor);
            const int nw = box.Right - box.Left, nh = box.Bottom - box.Top;
            if (nw % w != 0 || nh % h != 0 || nw / w != nh / h) continue;
            const int scale = nw / w;
            const QPoint origin = grid->viewport()->mapToGlobal(QPoint(box.Left, box.Top));
            int wrong = 0;
            for (int y = 0; y < nh; ++y)
                for (int x = 0; x < nw; ++x) {
                    const std::uint8_t index =
                        record.at(static_cast<std::size_t>(level0 + (y / scale) * w + x / scale));
                    const TPaletteEntry& e = palette.Entries()[index];
                    if (Screen.pixel(origin.x() + x, origin.y() + y) != qRgb(e.peRed, e.peGreen, e.peBlue))
                        ++wrong;
                }
            cells.push_back({id, wrong, nw * nh, origin});
        }
        return cells;
    };
    // The thumbnails may not be painted yet: grab the screen again until they show, or the wait is over.
    QImage screen;
    std::vector<TCellCheck> cells;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        screen =
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        cells = compare(screen);
        const bool shown =
            !cells.empty() &&
            std::all_of(cells.begin(), cells.end(), [](const TCellCheck& Cell) { return Cell.Wrong == 0; });
        if (shown || clock.elapsed() > 10000) break;
        QTest::qWait(50);
    }
    for (const TCellCheck& cell : cells) {
        SCOPED_TRACE(cell.Id);
        EXPECT_EQ(cell.Wrong, 0) << "of " << cell.Pixels << " pixels at " << cell.Origin.x() << ","
                                 << cell.Origin.y();
    }
    EXPECT_FALSE(cells.empty()) << "no thumbnail of the first row has a whole scale";
    if (HasFailure()) screen.save(home.filePath("screen.png"));

    // File|Exit: nothing is left to save, so the window closes without a question.
    Activate();
    PickMenu(*Form, Qt::Key_F, Qt::Key_X);
    EXPECT_FALSE(Form->isVisible());
}

// The built program itself, started as a user starts it: the notice answered with OK writes the settings at
// exit; Cancel ends the program at once and writes nothing.
TEST(EndToEndProgram, FirstTimeNoticeDecidesWhetherSettingsAreWritten) {
    const QString binary = qEnvironmentVariable("TAMSEL_BINARY");
    const QString palettePath = FixturesDir() + "/librequake/palette.lmp";
    SKIP_UNLESS_ON_X_WITH(palettePath);
    if (binary.isEmpty()) GTEST_SKIP() << "TAMSEL_BINARY names no program";

    auto xdotool = [](const QStringList& Arguments) {
        QProcess process;
        process.start(QStringLiteral("xdotool"), Arguments);
        process.waitForFinished(10000);
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    };
    auto waitForWindow = [&xdotool](const QString& Title) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kWaitMs) {
            const QString ids = xdotool({"search", "--onlyvisible", "--name", Title});
            if (!ids.isEmpty()) return ids.split('\n').first();
            QTest::qWait(100);
        }
        return QString();
    };

    const struct {
        const char* Name;
        const char* Key;
        bool Written;
    } cases[] = {{"OK", "Return", true}, {"Cancel", "Escape", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString settings = home.filePath("config/tamsel/Tamsel - MipMap Texture Tool.ini");
        QDir().mkpath(home.filePath("config/tamsel"));
        {
            QFile seed(settings);
            ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
            seed.write(("[Application Properties]\nGlobalPalettePath=" + palettePath + "\n").toUtf8());
        }
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(binary, {});
        ASSERT_TRUE(program.waitForStarted());

        const QString notice = waitForWindow("^Important! Please read!$");
        ASSERT_FALSE(notice.isEmpty()) << "the first-time notice did not come up";
        xdotool({"windowfocus", "--sync", notice});
        xdotool({"key", "--clearmodifiers", c.Key});
        if (c.Written) {
            const QString main = waitForWindow("^Tamsel Texture Tool");
            ASSERT_FALSE(main.isEmpty()) << "the main window did not come up";
            xdotool({"windowfocus", "--sync", main});
            xdotool({"key", "--clearmodifiers", "alt+f"});
            // The File menu is open once the program shows a window besides the main window and the notice.
            auto menuShown = [&] {
                const QStringList ids =
                    xdotool({"search", "--onlyvisible", "--pid", QString::number(program.processId())})
                        .split('\n', Qt::SkipEmptyParts);
                return std::any_of(ids.begin(), ids.end(),
                                   [&](const QString& Id) { return Id != main && Id != notice; });
            };
            QElapsedTimer menuClock;
            menuClock.start();
            while (!menuShown() && menuClock.elapsed() < kWaitMs)
                QTest::qWait(50);
            xdotool({"key", "--clearmodifiers", "x"});
        }
        const bool ended = program.waitForFinished(kWaitMs);
        if (!ended) program.kill();
        ASSERT_TRUE(ended) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);

        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        if (c.Written) {
            EXPECT_TRUE(text.contains("Version=1.5")) << text.toStdString();
            EXPECT_TRUE(text.contains("GlobalPalettePath=" + palettePath)) << text.toStdString();
            EXPECT_TRUE(text.contains("ZoomRate=2")) << text.toStdString();
        } else {
            EXPECT_FALSE(text.contains("Version")) << text.toStdString();
        }
    }
}

// The second program of the test below finds its directory here; without it its half skips.
constexpr const char* kSecondProgramDir = "TAMSEL_E2E_SECOND_PROGRAM_DIR";

// The whole road through two programs: a texture of a real library edited (zoomed, a level hidden,
// resampled), copied, put back and the library saved; a second tamsel, a process of its own, pastes it from
// the clipboard into a new library and saves that. Both files are then read back by the model layer.
TEST_F(EndToEnd, EditCopyAndPasteIntoASecondProgram) {
    const QString source = FixturesDir() + "/librequake/lq_dev.wad";
    const QString palettePath = FixturesDir() + "/librequake/palette.lmp";
    SKIP_UNLESS_ON_X_WITH(source);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TEnvironment config("XDG_CONFIG_HOME", home.filePath("config"));
    ASSERT_NO_FATAL_FAILURE(StartWithSettingsOf(palettePath));
    if (HasFatalFailure()) return;

    auto* browser = OpenLibrary(source);
    ASSERT_NE(browser, nullptr) << "no browser opened";
    ASSERT_EQ(browser->EntryInfos()->Count(), 228u);

    TQuickWadFile original;
    original.LoadFromFile(source.toStdString());
    const std::unique_ptr<TLibFileEntryInfoList> originalEntries = original.GetEntryInfoList();
    const std::string id = (*originalEntries)[0]->Id;

    // A double click on the first item opens its editor.
    Activate();
    TBrowserGrid* grid = browser->Grid();
    const QPoint first = grid->CellRect(0, 0).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, first);
    auto* editor = qobject_cast<TfEditorForm*>(Form->ActiveChild());
    ASSERT_NE(editor, nullptr) << "no editor opened";
    auto* mip = dynamic_cast<TMipMapGraphic*>(&editor->GetMyGraphic());
    ASSERT_NE(mip, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    EXPECT_EQ(editor->ItemName().toStdString(), id);

    Activate();
    const std::int32_t zoom = editor->Zoom();
    QTest::keyClick(editor->PaintBox, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(editor->Zoom(), zoom + 1);
    ASSERT_TRUE(mip->GetSubMipVisible(1));
    QTest::keyClick(editor->PaintBox, Qt::Key_2, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FALSE(mip->GetSubMipVisible(1));
    EXPECT_FALSE(editor->SubMipItems[1]->isChecked());

    // Edit|Resample, confirmed.
    bool asked = false;
    WhenModal<QMessageBox>([&asked](QMessageBox& Question) {
        asked = true;
        QTest::mouseClick(Question.button(QMessageBox::Ok), Qt::LeftButton);
    });
    Activate();
    PickMenu(*Form, Qt::Key_E, Qt::Key_R);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(editor->Modified());

    // Copy as graphic, then Update into the library, which is now changed.
    Activate();
    QTest::keyClick(editor->PaintBox, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(Clipboard().HasFormat(CF_MIPMAPGRAPHIC));
    QTest::keyClick(editor->PaintBox, Qt::Key_U, Qt::ControlModifier);
    EXPECT_FALSE(editor->Modified());
    EXPECT_TRUE(browser->Modified());

    // File|Close of the editor, then the library's File|Save As.
    Activate();
    PickMenu(*Form, Qt::Key_F, Qt::Key_C);
    QApplication::processEvents();
    ASSERT_EQ(Form->ActiveChild(), browser);
    const QString saved = home.filePath("edited.wad");
    WhenModal<QFileDialog>([&saved](QFileDialog& Dialog) { ChooseFile(Dialog, saved); });
    Activate();
    PickMenu(*Form, Qt::Key_F, Qt::Key_A);
    EXPECT_EQ(browser->FileName(), saved);
    EXPECT_FALSE(browser->Modified());

    // The second program pastes while this one serves the clipboard from its event loop.
    const QString secondDir = home.filePath("second");
    ASSERT_TRUE(QDir().mkpath(secondDir));
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kSecondProgramDir, secondDir);
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=EndToEnd.DISABLED_PasteIntoANewLibrary"),
                  QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(second.waitForStarted());
    const bool ended =
        QTest::qWaitFor([&second] { return second.state() == QProcess::NotRunning; }, 2 * kWaitMs);
    if (!ended) {
        second.kill();
        second.waitForFinished();
    }
    const std::string output = second.readAll().toStdString();
    ASSERT_TRUE(ended) << "the second program did not end: " << output;
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(second.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;

    // What the edit should have made: the original texture with its lower levels resampled from level 0
    // (a hidden level is only hidden, so it is resampled as well).
    TBytes want;
    {
        const TBytes before = EntryData(original, id);
        TMemoryStream in{std::span<const std::uint8_t>(before)};
        TMipMapGraphic expected;
        expected.LoadFromStream(in);
        expected.ResampleSubMips();
        TMemoryStream out;
        expected.SaveToStream(out);
        want.assign(out.Bytes().begin(), out.Bytes().end());
        ASSERT_EQ(want.size(), before.size());
        ASSERT_NE(want, before)
            << "resampling changes nothing in this texture, so the test would show nothing";
    }

    TQuickWadFile edited;
    edited.LoadFromFile(saved.toStdString());
    const std::unique_ptr<TLibFileEntryInfoList> entries = edited.GetEntryInfoList();
    ASSERT_EQ(entries->Count(), 228u);
    EXPECT_EQ((*entries)[0]->Id, id);
    const TBytes editedTexture = EntryData(edited, id);
    EXPECT_TRUE(editedTexture == want) << "the saved texture is not the resampled one";
    for (std::size_t i = 1; i < 228; ++i) {
        SCOPED_TRACE((*originalEntries)[i]->Id);
        ASSERT_EQ((*entries)[i]->Id, (*originalEntries)[i]->Id);
        EXPECT_EQ((*entries)[i]->EntryType, (*originalEntries)[i]->EntryType);
        EXPECT_TRUE(EntryData(edited, (*entries)[i]->Id) == EntryData(original, (*entries)[i]->Id));
    }

    TQuickWadFile pasted;
    ASSERT_TRUE(QFile::exists(secondDir + "/pasted.wad"));
    pasted.LoadFromFile((secondDir + "/pasted.wad").toStdString());
    const std::unique_ptr<TLibFileEntryInfoList> pastedEntries = pasted.GetEntryInfoList();
    ASSERT_EQ(pastedEntries->Count(), 1u);
    EXPECT_EQ((*pastedEntries)[0]->Id, id);
    EXPECT_EQ((*pastedEntries)[0]->EntryType, etMipMap);
    const TBytes pastedTexture = EntryData(pasted, id);
    EXPECT_EQ(MipName(pastedTexture), id);
    EXPECT_TRUE(pastedTexture == editedTexture) << "the pasted texture differs from the one copied";

    Activate();
    PickMenu(*Form, Qt::Key_F, Qt::Key_X);
    EXPECT_FALSE(Form->isVisible());
}

// The second program's half of the test above: New wad, Paste, Save As, Exit.
TEST_F(EndToEnd, DISABLED_PasteIntoANewLibrary) {
    const QString dir = qEnvironmentVariable(kSecondProgramDir);
    if (dir.isEmpty()) GTEST_SKIP() << "run by EndToEnd.EditCopyAndPasteIntoASecondProgram";
    TEnvironment config("XDG_CONFIG_HOME", dir + "/config");
    ASSERT_NO_FATAL_FAILURE(StartWithSettingsOf(FixturesDir() + "/librequake/palette.lmp"));
    if (HasFatalFailure()) return;
    // This program may hear of the clipboard's owner only a little after it starts.
    ASSERT_TRUE(QTest::qWaitFor([] { return Clipboard().HasFormat(CF_MIPMAPGRAPHIC); }, kWaitMs))
        << "the copied texture never reached this program's clipboard";

    PickMenu(*Form, Qt::Key_F, Qt::Key_N);
    auto* browser = qobject_cast<TFormBrowser*>(Form->ActiveChild());
    ASSERT_NE(browser, nullptr) << "New wad opened no browser";
    ASSERT_EQ(browser->EntryInfos()->Count(), 0u);
    Activate();
    QTest::keyClick(browser->Grid()->viewport(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(browser->EntryInfos()->Count(), 1u);

    const QString target = dir + "/pasted.wad";
    WhenModal<QFileDialog>([&target](QFileDialog& Dialog) { ChooseFile(Dialog, target); });
    Activate();
    PickMenu(*Form, Qt::Key_F, Qt::Key_A);
    EXPECT_EQ(browser->FileName(), target);
    EXPECT_FALSE(browser->Modified());
    Activate();
    PickMenu(*Form, Qt::Key_F, Qt::Key_X);
    EXPECT_FALSE(Form->isVisible());
}

} // namespace
