// A 200 MB file fetched over loopback by one client (curl) from sulcara-ftpd, and the same file
// fetched by the same client from `python3 -m http.server`, in turn, in the same run.  Both are
// reported in bytes per second; the goal is the FTP server at least as fast as the HTTP one.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include <unistd.h>

namespace {

constexpr qint64 kFileBytes = 200LL * 1024 * 1024;

struct Servers {
    QTemporaryDir folder;
    QProcess ftpd;
    QProcess http;
    quint16 ftpPort = 0;
    quint16 httpPort = 0;
    bool ready = false;

    Servers() {
        if (!writeFile()) return;
        ftpd.setProcessChannelMode(QProcess::SeparateChannels);
        ftpd.setStandardOutputFile(folder.filePath(QStringLiteral("ftpd.log")));
        ftpd.start(QStringLiteral(SULCARA_FTPD),
                   {QStringLiteral("--root"), folder.filePath(QStringLiteral("served")),
                    QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--anonymous-read-only")});
        ftpPort = portFromLog();
        httpPort = freePort();
        http.setProcessChannelMode(QProcess::MergedChannels);
        http.setStandardOutputFile(QProcess::nullDevice());
        http.start(QStringLiteral("python3"),
                   {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(httpPort),
                    QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                    folder.filePath(QStringLiteral("served"))});
        ready = ftpPort != 0 && waitForListener(httpPort);
        // One fetch from each, untimed, so that neither pays for starting up.
        if (ready) ready = fetchOnce(ftpUrl()) && fetchOnce(httpUrl());
    }

    QString ftpUrl() const { return QStringLiteral("ftp://127.0.0.1:%1/big.bin").arg(ftpPort); }
    QString httpUrl() const { return QStringLiteral("http://127.0.0.1:%1/big.bin").arg(httpPort); }

    static bool fetchOnce(const QString& url) {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("-w"), QStringLiteral("%{size_download}"), url});
        curl.waitForFinished(-1);
        return curl.exitCode() == 0 && curl.readAllStandardOutput().toLongLong() == kFileBytes;
    }
    ~Servers() {
        for (QProcess* p : {&ftpd, &http}) {
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
        }
    }

    bool writeFile() {
        QDir().mkpath(folder.filePath(QStringLiteral("served")));
        QFile file(folder.filePath(QStringLiteral("served/big.bin")));
        if (!file.open(QIODevice::WriteOnly)) return false;
        QByteArray block(1 << 20, Qt::Uninitialized);
        auto* words = reinterpret_cast<quint32*>(block.data());
        for (qint64 written = 0; written < kFileBytes; written += block.size()) {
            QRandomGenerator::global()->fillRange(words, block.size() / 4);
            if (file.write(block) != block.size()) return false;
        }
        // On the disk before anything is timed: write-back of a fresh file would slow whichever
        // fetch came first.
        return file.flush() && ::fsync(file.handle()) == 0;
    }

    quint16 portFromLog() {
        for (int i = 0; i < 100; ++i) {
            QFile log(folder.filePath(QStringLiteral("ftpd.log")));
            if (log.open(QIODevice::ReadOnly)) {
                const QByteArray first = log.readLine();
                const qsizetype colon = first.lastIndexOf(':');
                if (first.startsWith("listening on") && colon > 0)
                    return quint16(first.mid(colon + 1).trimmed().toUInt());
            }
            QThread::msleep(50);
        }
        return 0;
    }

    static quint16 freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    static bool waitForListener(quint16 port) {
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(100)) return true;
            QThread::msleep(50);
        }
        return false;
    }
};

Servers& servers() {
    static Servers instance;
    return instance;
}

void fetch(benchmark::State& state, const QString& url) {
    if (!servers().ready) {
        state.SkipWithError("the servers did not start");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const bool fetched = Servers::fetchOnce(url);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!fetched) {
            state.SkipWithError("the fetch failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_FtpFetch(benchmark::State& state) {
    fetch(state, servers().ftpUrl());
}

void BM_HttpFetch(benchmark::State& state) {
    fetch(state, servers().httpUrl());
}

// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true runs the two in turn, so
// that a machine that gets busier during the run slows both alike.
BENCHMARK(BM_FtpFetch)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HttpFetch)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
