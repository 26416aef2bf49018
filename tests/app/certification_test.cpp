// The certification runs from the window: reached from the Tools menu, run 1 and run 2 over a small
// reference tree made here, and the messages a user sees.
#include "window_fixture.h"

#include "certification_page.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class CertificationTest : public WindowTest {
  protected:
    CertificationPage* page() { return window->Certification; }

    void useFolders(const QString& reference, const QString& results) {
        page()->ReferenceDirectoryEdit->setText(reference);
        page()->ResultsDirectoryEdit->setText(results);
    }
    // Runs one of the two runs to its end and returns the message it ended with.
    QString run(QPushButton* button) {
        dialogs->messages.clear();
        button->click();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !dialogs->messages.isEmpty(); }, 60000));
        return dialogs->messages.value(0);
    }
    static QByteArray pgm(int width, int height) {
        QByteArray bytes = QStringLiteral("P5\n%1 %2\n255\n").arg(width).arg(height).toLatin1();
        for (int i = 0; i < width * height; ++i)
            bytes.append(static_cast<char>((i * 7) % 256));
        return bytes;
    }
};

TEST_F(CertificationTest, ToolsMenuOpensThePageWithTheWorkAreaDefaults) {
    EXPECT_TRUE(window->CertifyDecodeWSQintoPGMButton->isHidden()); // the Menu tab's buttons stay hidden
    window->MenuWSQCertification->trigger();
    EXPECT_TRUE(page()->isVisible());
    EXPECT_TRUE(page()->ReferenceDirectoryEdit->text().endsWith(
        QStringLiteral("/WSQ_certify/reference_images_v2.0_pgm/")));
    EXPECT_TRUE(
        page()->ResultsDirectoryEdit->text().contains(QStringLiteral("/WSQ_certify/VeltranoSulcara-")));
}

TEST_F(CertificationTest, MissingReferenceFolderIsReported) {
    useFolders(path(QStringLiteral("nowhere")), path(QStringLiteral("results")));
    for (QPushButton* button : {page()->CertifyDecodeButton, page()->CertifyEncodeButton}) {
        dialogs->messages.clear();
        button->click();
        EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Error: input directory does not exist")});
        EXPECT_TRUE(button->isEnabled());
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("results"))));
}

// Run 1 repeats the reference tree's folders; run 2 writes both bit rates flat and the archive
// beside the results folder.  A file that cannot be converted is counted and named, and leaves no
// output.
TEST_F(CertificationTest, BothRunsWriteTheirResultsAndCountFailures) {
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("ref/sub"))));
    writeFile(QStringLiteral("ref/sub/a.wsq"), makeWsqFile(64, 48, 500, "ref"));
    const QString brokenWsq = writeFile(QStringLiteral("ref/broken.wsq"), QByteArray("\xFF\xA0 no WSQ", 9));
    writeFile(QStringLiteral("ref/sub/b.pgm"), pgm(40, 30));
    const QString shortPgm = writeFile(QStringLiteral("ref/short.pgm"), pgm(40, 30).left(100));
    const QString results = path(QStringLiteral("results"));
    useFolders(path(QStringLiteral("ref")), results);

    QString message = run(page()->CertifyDecodeButton);
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("WSQ decoding into PGM completed.\n1 converted, 1 failed.\n") +
                           brokenWsq + QStringLiteral(": ")))
        << message.toStdString();
    QFile decoded(results + QStringLiteral("/sub/a.pgm"));
    ASSERT_TRUE(decoded.open(QIODevice::ReadOnly));
    EXPECT_EQ(decoded.size(), 13 + 64 * 48);
    EXPECT_EQ(decoded.read(13), QByteArray("P5\n64 48\n255\n"));
    EXPECT_FALSE(QFileInfo::exists(results + QStringLiteral("/broken.pgm")));

    message = run(page()->CertifyEncodeButton);
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("PGM encoding into WSQ completed.\n1 converted, 1 failed.\n") +
                           shortPgm + QStringLiteral(": ")))
        << message.toStdString();
    for (const char* rate : {"75", "225"}) {
        EXPECT_TRUE(QFileInfo(results + QStringLiteral("/encode/%1/b.wsq").arg(QLatin1String(rate))).size() >
                    0);
        EXPECT_FALSE(
            QFileInfo::exists(results + QStringLiteral("/encode/%1/short.wsq").arg(QLatin1String(rate))));
    }
    EXPECT_GT(QFileInfo(results + QStringLiteral(".zip")).size(), 0);
    EXPECT_TRUE(page()->CertifyDecodeButton->isEnabled());
    EXPECT_FALSE(page()->StopCertificationButton->isEnabled());
}

} // namespace
