/*
 * Support code for window tests. ensureApplication builds one QApplication per process, with the
 * platform, per-user folders, locale and names fixed before it exists. WindowTest::SetUp gives
 * each test a shown window that owns a ScriptedDialogs, while the fixture keeps a raw pointer to
 * it. writePicture encodes through the program's encoders and saves the bytes with writeFile into
 * the test's temporary folder.
 */
#include "window_fixture.h"

#include "file_types.h"
#include "picture_io.h"
#include "wsq.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    // Offscreen only when no platform was chosen, so a run can still ask for a visible one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef SULCARA_TEST_SCALE_FACTOR
    qputenv("QT_SCALE_FACTOR", SULCARA_TEST_SCALE_FACTOR);
#endif
    // Every per-user folder (home, data, settings, caches) is a fresh one of this test process, so
    // what an earlier run or the user's own session left there can neither help nor spoil a test.
    static QTemporaryDir userFolders;
    const QByteArray base = QFile::encodeName(userFolders.path());
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        // Each variable gets its own subfolder named after it in lower case, for example
        // base/xdg_config_home.
        const QByteArray folder = base + '/' + QByteArray(name).toLower();
        QDir().mkpath(QFile::decodeName(folder));
        // Owner-only access, as a runtime folder is expected to have.
        QFile::setPermissions(QFile::decodeName(folder),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, folder);
    }
    // C number format, so texts with numbers read the same on every machine.
    QLocale::setDefault(QLocale::c());
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "sulcara-app-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives until the test process ends
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrano"));
    QCoreApplication::setApplicationName(QStringLiteral("Sulcara"));
}

QImage makeTestPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
    }
    return picture;
}

QByteArray makeWsqFile(int width, int height, int ppi, const char* comment) {
    std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            grey[static_cast<std::size_t>(y) * width + x] =
                static_cast<unsigned char>(128 + 100 * ((x / 4 + y / 6) % 2) - 50);
        }
    }
    unsigned char* data = nullptr;
    int length = 0;
    // A nonzero result from the encoder yields an empty array.
    if (wsq_encode_mem(&data, &length, 0.75f, grey.data(), width, height, 8, ppi, comment) != 0) return {};
    QByteArray bytes(reinterpret_cast<const char*>(data), length);
    // The bytes are already copied, so the codec's buffer can be released.
    std::free(data);
    return bytes;
}

void WindowTest::SetUp() {
    ASSERT_TRUE(folder.isValid());
    auto scripted = std::make_unique<ScriptedDialogs>();
    // Taken before the move, which leaves scripted empty.
    dialogs = scripted.get();
    window = std::make_unique<TSulcaraMainForm>(std::move(scripted));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

void WindowTest::TearDown() {
    // dialogs points into the window and must not be used after this.
    window.reset();
}

QString WindowTest::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile file(path(name));
    // A failed open does not stop the test, and the path is still returned.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

QString WindowTest::writePicture(const QString& name, const QImage& picture) const {
    const auto type = sulcara::fileTypeForExtension(sulcara::extensionOf(name));
    EXPECT_TRUE(type.has_value()) << name.toStdString();
    QByteArray bytes;
    QString error;
    EXPECT_TRUE(sulcara::encodePicture(picture, *type, sulcara::WsqSaveOptions{}, &bytes, &error))
        << error.toStdString();
    return writeFile(name, bytes);
}

void WindowTest::openTestPicture(int width, int height) {
    // The ASSERT stops the test when the window did not take the picture at its size.
    window->OnOpenFile(writePicture(QStringLiteral("start.png"), makeTestPicture(width, height)));
    ASSERT_EQ(window->CurrentPicture.size(), QSize(width, height));
}
