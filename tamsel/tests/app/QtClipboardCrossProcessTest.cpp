#include "app/QtClipboard.h"

#include "ClipboardCases.h"
#include "MalformedBitmaps.h"
#include "app/QtPlatform.h"
#include "platform/Exceptions.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

// One process copies, another pastes. The offscreen platform's clipboard stays inside its process, so these
// run under Xvfb with the xcb platform (ctest's tamsel.app.ClipboardAcrossProcesses). The test program
// starts itself as the second process, running one of the DISABLED_ tests below.

using namespace clipboard_test;

namespace {

constexpr int kTimeoutMs = 30000;
// "bitmap8" and "bitmap24" are plain images as any other program puts them; the other cases are graphics.
const char* const kCaseVariable = "TAMSEL_CLIPBOARD_CASE";

bool OnSharedDesktop() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool IsBitmapCase(const std::string& name) {
    return name == "bitmap8" || name == "bitmap24";
}

// Another program's Windows bitmap file, offered as image/bmp alone: whole, or 12 bytes short of the rows the
// reader takes (its pixel offset points inside the header).
bool IsBitmapFileCase(const std::string& name) {
    return name == "bmpfile" || name == "bmpfile-cut";
}

malformed_bitmaps::TBytes BitmapFileOfCase(const std::string& name) {
    malformed_bitmaps::TLayout layout = malformed_bitmaps::TrueColour();
    if (name == "bmpfile") return malformed_bitmaps::Build(layout);
    layout.Offset = 42;
    return malformed_bitmaps::Cut(malformed_bitmaps::Build(layout), 12);
}

void PutCase(const std::string& name, bool asTamsel) {
    if (IsBitmapFileCase(name)) {
        const malformed_bitmaps::TBytes bytes = BitmapFileOfCase(name);
        auto mime = std::make_unique<QMimeData>();
        mime->setData(QStringLiteral("image/bmp"), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<qsizetype>(bytes.size())));
        QGuiApplication::clipboard()->setMimeData(mime.release());
        return;
    }
    if (IsBitmapCase(name)) {
        const auto bitmap = CaseBitmap(name == "bitmap8");
        if (asTamsel) {
            Clipboard().Clear();
            Clipboard().SetAsHandle(CF_BITMAP, ClipboardDataFromBitmap(*bitmap));
        } else {
            QGuiApplication::clipboard()->setImage(QImageFromBitmap(*bitmap));
        }
        return;
    }
    const TCase* c = FindCase(name);
    ASSERT_NE(c, nullptr) << name;
    std::unique_ptr<TGraphic> graphic = c->Make();
    Clipboard().Assign(*graphic);
}

void ExpectCase(const std::string& name) {
    TClipboard& clipboard = Clipboard();
    if (IsBitmapCase(name)) {
        ASSERT_TRUE(clipboard.HasFormat(CF_BITMAP));
        EXPECT_FALSE(clipboard.HasFormat(CF_MIPMAPGRAPHIC));
        EXPECT_FALSE(clipboard.HasFormat(CF_FLATSIZEGRAPHIC));
        const auto expected = CaseBitmap(name == "bitmap8");
        const auto pasted = BitmapFromClipboardData(clipboard.GetAsHandle(CF_BITMAP));
        ExpectSamePixels(*expected, *pasted);
        return;
    }
    const TCase* c = FindCase(name);
    ASSERT_NE(c, nullptr) << name;
    for (const TClipboardFormat format : AllFormats())
        EXPECT_EQ(clipboard.HasFormat(format), format == c->Format()) << GetClipboardFormatName(format);
    ExpectPastesAsCopied(clipboard, *c);
}

std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    for (const TCase& c : Cases())
        names.push_back(c.Name);
    names.push_back("bitmap8");
    names.push_back("bitmap24");
    return names;
}

// The second process: this test program running one test, with the case in its environment.
class TSecondProcess {
public:
    TSecondProcess(const char* test, const std::string& name) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kCaseVariable, QString::fromStdString(name));
        FProcess.setProcessEnvironment(environment);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=QtClipboardAcrossProcesses.%1").arg(QLatin1String(test)),
             QStringLiteral("--gtest_also_run_disabled_tests")});
    }
    ~TSecondProcess() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }

    // Runs this process's event loop (which answers the other's requests for the clipboard) until the
    // condition holds or the time is up.
    template <class F> bool WaitUntil(F done) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&FProcess, &QProcess::readyRead, &loop, &QEventLoop::quit);
        QObject::connect(&FProcess, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&QtClipboard(), &TQtClipboard::Changed, &loop, &QEventLoop::quit);
        timer.start(kTimeoutMs);
        while (!done() && timer.isActive()) {
            FOutput += FProcess.readAll();
            if (done() || FProcess.state() == QProcess::NotRunning) break;
            loop.exec();
        }
        FOutput += FProcess.readAll();
        return done();
    }
    bool Finished() {
        return WaitUntil([this] { return FProcess.state() == QProcess::NotRunning; });
    }

    QProcess& Process() { return FProcess; }
    const QByteArray& Output() const { return FOutput; }

private:
    QProcess FProcess;
    QByteArray FOutput;
};

} // namespace

TEST(QtClipboardAcrossProcesses, CopiedHereIsPastedThere) {
    if (!OnSharedDesktop()) GTEST_SKIP() << "needs the xcb platform under Xvfb (ctest runs it so)";
    for (const std::string& name : CaseNames()) {
        SCOPED_TRACE(name);
        PutCase(name, true);
        TSecondProcess paster("DISABLED_Paste", name);
        ASSERT_TRUE(paster.Finished()) << paster.Output().toStdString();
        EXPECT_EQ(paster.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(paster.Process().exitCode(), 0) << paster.Output().toStdString();
        EXPECT_TRUE(paster.Output().contains("[  PASSED  ] 1 test")) << paster.Output().toStdString();
    }
}

TEST(QtClipboardAcrossProcesses, CopiedThereIsPastedHere) {
    if (!OnSharedDesktop()) GTEST_SKIP() << "needs the xcb platform under Xvfb (ctest runs it so)";
    for (const std::string& name : CaseNames()) {
        SCOPED_TRACE(name);
        // this process may hear of the clipboard's new owner only after the other has said so, and reads what
        // the clipboard held before until then, as any program would: so it waits for the change to arrive
        const TClipboardFormat format = IsBitmapCase(name) ? CF_BITMAP : FindCase(name)->Format();
        TSecondProcess copier("DISABLED_CopyAndWait", name);
        ASSERT_TRUE(copier.WaitUntil([&] {
            return copier.Output().contains("clipboard set") && Clipboard().HasFormat(format);
        })) << copier.Output().toStdString();
        ExpectCase(name);
        copier.Process().write("done\n");
        copier.Process().closeWriteChannel();
        ASSERT_TRUE(copier.Finished()) << copier.Output().toStdString();
        EXPECT_EQ(copier.Process().exitCode(), 0) << copier.Output().toStdString();
    }
}

// Qt would make the clipboard's image of such a file itself, with whatever memory held for the bytes missing.
TEST(QtClipboardAcrossProcesses, AnotherProgramsBitmapFileIsReadOnlyFromItsBytes) {
    if (!OnSharedDesktop()) GTEST_SKIP() << "needs the xcb platform under Xvfb (ctest runs it so)";
    for (const std::string name : {"bmpfile", "bmpfile-cut"}) {
        SCOPED_TRACE(name);
        Clipboard().Clear();
        TSecondProcess copier("DISABLED_CopyAndWait", name);
        ASSERT_TRUE(copier.WaitUntil([&] {
            return copier.Output().contains("clipboard set") && Clipboard().HasFormat(CF_BITMAP);
        })) << copier.Output().toStdString();
        if (name == "bmpfile") {
            malformed_bitmaps::ExpectTrueColourPixels(
                *BitmapFromClipboardData(Clipboard().GetAsHandle(CF_BITMAP)));
        } else {
            try {
                BitmapFromClipboardData(Clipboard().GetAsHandle(CF_BITMAP));
                ADD_FAILURE() << "pasted";
            } catch (const EInvalidGraphic& e) {
                EXPECT_EQ(e.Message(), "The clipboard bitmap is not valid (pixel data cut short)");
            }
        }
        copier.Process().write("done\n");
        copier.Process().closeWriteChannel();
        ASSERT_TRUE(copier.Finished()) << copier.Output().toStdString();
        EXPECT_EQ(copier.Process().exitCode(), 0) << copier.Output().toStdString();
    }
}

// Second-process halves, run only by the tests above.
TEST(QtClipboardAcrossProcesses, DISABLED_Paste) {
    const std::string name = qEnvironmentVariable(kCaseVariable).toStdString();
    if (name.empty()) GTEST_SKIP() << "run by CopiedHereIsPastedThere";
    ExpectCase(name);
}

TEST(QtClipboardAcrossProcesses, DISABLED_CopyAndWait) {
    const std::string name = qEnvironmentVariable(kCaseVariable).toStdString();
    if (name.empty()) GTEST_SKIP() << "run by CopiedThereIsPastedHere";
    // the graphic cases as tamsel copies them, the bitmaps as another program does
    PutCase(name, false);
    std::fputs("clipboard set\n", stdout);
    std::fflush(stdout);
    // the clipboard is served from this process's event loop until the first process has read it
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}
