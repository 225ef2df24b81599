/*
 * Builds each row of Rows() into a numbered file in a temporary folder and reads it through the
 * three roads, turning each read into text: the size, an 8-bit colour table, the pixels, or the
 * refusal message. Results are kept row by row, one per road, and the same text comes back from
 * child runs of this test binary. A child is recognised by the folder variable, prints its results
 * between "<<<" and ">>>" lines, and the parent compares them with its own. The temporary folder
 * must still exist while the children read it.
 */
#include "MalformedBitmaps.h"
#include "app/QtClipboard.h"
#include "app/QtPlatform.h"
#include "platform/Exceptions.h"

#include <QByteArray>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

// Every road by which a Windows bitmap comes in either refuses a damaged one or shows only pixels made of its
// bytes: the same pixels whatever the memory held that the reader was handed. The test program runs itself
// twice more, with the heap filled differently where memory is handed out unwritten.

using namespace malformed_bitmaps;

namespace {

// set in the two runs that read under another heap fill: the folder of the files
const char* const kFolderVariable = "TAMSEL_MALFORMED_BITMAPS";
// The order here is the road number ReadThrough takes, and results are indexed row * kRoadCount +
// road, so it must not change.
const char* const kRoads[] = {"a file", "tamsel's clipboard block", "another program's image/bmp"};
constexpr std::size_t kRoadCount = std::size(kRoads);

// Row 3 in folder F gives "F/3.bmp", in both parent and child, so both read the same files.
std::string PathOfRow(const QString& folder, std::size_t row) {
    return (folder + QStringLiteral("/%1.bmp").arg(row)).toStdString();
}

// A failed open is recorded with the path, but the read goes on.
QByteArray FileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

// The text carries everything that decides what is shown, so two reads compare equal only if they
// show the same; a 1 x 1 8-bit bitmap with two colours gives "1 x 1, table rrggbb rrggbb, indexes
// ii", and the 12-byte buffer holds the longest item, " %06x", with its terminator.
std::string Shown(const TBitmap& bitmap) {
    std::string text = std::to_string(bitmap.Width()) + " x " + std::to_string(bitmap.Height());
    char hex[12];
    if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
        text += ", table";
        for (const TRGBQuad& q : bitmap.ColorTable()) {
            std::snprintf(hex, sizeof hex, " %02x%02x%02x", q.rgbRed, q.rgbGreen, q.rgbBlue);
            text += hex;
        }
        text += ", indexes";
    }
    for (std::int32_t y = 0; y < bitmap.Height(); ++y)
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            if (bitmap.PixelFormat() == TPixelFormat::pf8bit)
                std::snprintf(hex, sizeof hex, " %02x", bitmap.PixelIndex(x, y));
            else
                std::snprintf(hex, sizeof hex, " %06x", bitmap.Pixel(x, y) & 0xFFFFFF);
            text += hex;
        }
    return text;
}

// The pixels that the road makes of the file, or the message that refused it.
std::string ReadThrough(std::size_t road, const std::string& path) {
    // Any Exception from a road becomes "refused: " plus its message, which the test compares word
    // for word.
    try {
        std::unique_ptr<TBitmap> bitmap;
        if (road == 0) {
            bitmap = LoadBitmapFromFile(path);
        } else if (road == 1) {
            const QByteArray bytes = FileBytes(path);
            bitmap = BitmapFromClipboardData(
                std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
        } else {
            auto mime = std::make_unique<QMimeData>();
            mime->setData(QStringLiteral("image/bmp"), FileBytes(path));
            // The clipboard takes ownership of the QMimeData, hence release(); the adapter must
            // then offer the image/bmp data as CF_BITMAP.
            QGuiApplication::clipboard()->setMimeData(mime.release());
            TClipboard& clipboard = QtClipboard();
            if (!clipboard.HasFormat(CF_BITMAP)) return "no bitmap on the clipboard";
            bitmap = BitmapFromClipboardData(clipboard.GetAsHandle(CF_BITMAP));
        }
        return Shown(*bitmap);
    } catch (const Exception& e) {
        return "refused: " + e.Message();
    }
}

// Row 2 through road 1 lands at index 2 * 3 + 1 = 7.
std::vector<std::string> ReadAll(const QString& folder, std::size_t rows) {
    std::vector<std::string> results;
    for (std::size_t row = 0; row < rows; ++row)
        for (std::size_t road = 0; road < kRoadCount; ++road)
            results.push_back(ReadThrough(road, PathOfRow(folder, row)));
    return results;
}

// ReadAll in this test program run again, with the bytes of memory handed out unwritten set to Fill: by
// glibc's malloc (MALLOC_PERTURB_, which writes the complement) or ASan's.
std::vector<std::string> ReadAllUnderHeapFill(const QString& folder, int fill) {
    // Starting from this process's environment lets the child inherit whatever the parent runs
    // with.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kFolderVariable, folder);
    environment.insert(QStringLiteral("MALLOC_PERTURB_"), QString::number(fill));
    // Existing ASan options are kept, joined by ':'; the fill size of 16777216 lets blocks of up
    // to 16 MiB be filled whole, not only their first bytes.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? "" : ":") +
                           QStringLiteral("malloc_fill_byte=%1:max_malloc_fill_size=16777216").arg(fill));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=MalformedBitmaps.EveryRoadRefusesThemOrReadsOnlyTheirBytes")});
    // 120000 ms is two minutes; a timeout is recorded, then the exit code is still checked.
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    std::vector<std::string> results;
    bool inside = false;
    // Only lines between the markers are results, so test framework output in the child is
    // dropped.
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line == "<<<") {
            inside = true;
        } else if (line == ">>>") {
            inside = false;
        } else if (inside) {
            results.push_back(line.toStdString());
        }
    }
    return results;
}

} // namespace

TEST(MalformedBitmaps, EveryRoadRefusesThemOrReadsOnlyTheirBytes) {
    const std::vector<TRow> rows = Rows();
    // The child only prints; the checks and the files stay with the parent.
    if (qEnvironmentVariableIsSet(kFolderVariable)) { // the run under another heap fill
        std::cout << "<<<\n";
        for (const std::string& result : ReadAll(qEnvironmentVariable(kFolderVariable), rows.size()))
            std::cout << result << '\n';
        std::cout << ">>>" << std::endl;
        return;
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        QFile file(QString::fromStdString(PathOfRow(folder.path(), row)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const TBytes& bytes = rows[row].Bytes;
        // Each QFile is closed when its loop pass ends, before any file is read back.
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    const std::vector<std::string> here = ReadAll(folder.path(), rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(rows[row].Name);
        const std::string path = PathOfRow(folder.path(), row);
        for (std::size_t road = 0; road < kRoadCount; ++road) {
            SCOPED_TRACE(kRoads[road]);
            const std::string& result = here[row * kRoadCount + road];
            if (!rows[row].Shows) {
                // Only the file road names the path; both clipboard roads give the same message.
                EXPECT_EQ(result, road == 0
                                      ? "refused: Cannot load " + path +
                                            " : not a Windows bitmap file (pixel data cut short)"
                                      : "refused: The clipboard bitmap is not valid (pixel data cut short)");
            } else {
                // Road 0's own result is the reference, so this checks the clipboard roads against
                // the file read.
                EXPECT_EQ(result, here[row * kRoadCount]) << "every road shows what the file does";
            }
        }
        // A fresh file load is checked by the row's own function, which fixes what the shown
        // pixels must be.
        if (rows[row].Shows) rows[row].Shows(*LoadBitmapFromFile(path));
    }

    // MALLOC_PERTURB_ writes the complement, so the two runs leave unwritten memory holding
    // opposite bytes, and pixels taken from it would differ between them.
    for (const int fill : {0x11, 0xEE}) {
        SCOPED_TRACE("heap filled with " + std::to_string(fill));
        const std::vector<std::string> there = ReadAllUnderHeapFill(folder.path(), fill);
        // Checking the size first keeps there[i] in range below.
        ASSERT_EQ(there.size(), here.size());
        for (std::size_t i = 0; i < here.size(); ++i)
            EXPECT_TRUE(there[i] == here[i]) << rows[i / kRoadCount].Name << " through "
                                             << kRoads[i % kRoadCount] << " shows other pixels:\n"
                                             << here[i] << "\n"
                                             << there[i];
    }
}
