// Writes the seed corpus of the FTP command fuzzer: short sessions as clients send them.
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    // Exits with 2 unless given exactly one folder.
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    // Each seed is one session of CRLF-ended command lines. They mix ordinary commands, dot and
    // link paths around the fuzzer's test tree, address arguments and raw non-text bytes.
    const char* seeds[] = {
        "USER alice\r\nPASS secret\r\nPWD\r\nCWD a\r\nLIST -la\r\nRETR file\r\nQUIT\r\n",
        "CWD a/b\r\nCWD up\r\nCWD ../../..\r\nSIZE /a/file\r\nRETR ../../etc/passwd\r\n",
        "CWD out\r\nSTOR out/new\r\nMKD x/y/z\r\nRNFR a/file\r\nRNTO /a/b/moved\r\n",
        "PORT 127,0,0,1,4,210\r\nEPRT |1|127.0.0.1|6275|\r\nEPRT |2|::1|6275|\r\nEPSV\r\nPASV\r\n",
        ("\xff\xf4\xff\xf2"
         "ABOR\r\nREST 100\r\nMLST /a\r\nMLSD\r\nNLST a/b/up/b\r\n"),
        "CWD /./a//b/\r\nDELE ..\r\nRMD /\r\nAPPE \xc3\xa9t\xc3\xa9.wsq\r\n",
    };
    int n = 0;
    for (const char* seed : seeds) {
        // Files are named session0, session1 and so on in seed order, and are written in binary so
        // the CRLFs stay.
        std::ofstream out(dir / ("session" + std::to_string(n++)), std::ios::binary);
        out << seed;
    }
    return 0;
}
