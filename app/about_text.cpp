/*
 * Supplies the About page's texts: a fixed, ordered list of description lines and a single line
 * naming the running operating system. Empty strings in the list stand for blank lines between the
 * sections. Both functions build their result anew on each call from literals and the header's
 * constants, so nothing here holds state or needs calls in any order.
 */
#include "about_text.h"

#include <QSysInfo>

// Each paragraph of the WSQ description is one list item with no line breaks of its own, so how it
// wraps depends only on the widget that shows it. The order of the items is the order of display:
// an introduction, the supported formats, the WSQ description and then its specifications.
QStringList programDescriptionLines() {
    // The web address comes from the header's constant rather than a second literal, so the
    // address lives in one place.
    return {
        QStringLiteral("Reads and converts between WSQ and other graphic file formats."),
        QString(),
        QStringLiteral("For latest version and more information please visit:"),
        kMakerWebAddress,
        QString(),
        QStringLiteral("Supported image formats:"),
        QStringLiteral("WSQ - FBI's Wavelet Scalar Quantization"),
        QStringLiteral("BMP - Windows Bitmap Graphics"),
        QStringLiteral("ICNS - Apple Icon Images"),
        QStringLiteral("JPG, JPEG - Joint Photographic Experts Group"),
        QStringLiteral("JP2 - JPEG-2000 Part-1"),
        QStringLiteral("GIF - Compuserve Graphic Interchange Format"),
        QStringLiteral("PNG - Portable network graphic images"),
        QStringLiteral("TIF - Tagged Information File Format"),
        QStringLiteral("TGA - Truevision Targa Graphic"),
        QString(),
        QStringLiteral("WSQ format description"),
        QString(),
        QStringLiteral(
            "For most of the twentieth century fingerprints were taken with ink on paper cards, and the "
            "criminal justice agencies of the United States built up a collection of many millions of "
            "such cards, growing by thousands every day."),
        QStringLiteral(
            "When the cards came to be scanned, each finger was digitised at 500 pixels per inch with 256 "
            "levels of grey, so that a single card took about ten megabytes and the whole collection far "
            "more storage and transmission capacity than was practical."),
        QStringLiteral(
            "General-purpose image compression either saved too little or blurred exactly what examiners "
            "rely on, the ridge endings, bifurcations and pores, so a method was needed that reduces the "
            "data a great deal while keeping this fine detail."),
        QStringLiteral(
            "Wavelet Scalar Quantization is that method: a lossy scheme that splits the picture into "
            "wavelet subbands, quantizes each band according to its importance and codes the result with "
            "Huffman codes, typically reaching compression ratios of about 12:1 to 15:1."),
        QString(),
        QStringLiteral("WSQ file format specifications"),
        QString(),
        QStringLiteral("Name: FBI's Wavelet Scalar Quantization file format."),
        QStringLiteral("Also known as: FBI Fingerprint Format or FBI WSQ"),
        QStringLiteral("Application: The standard file format used by the FBI for storage and interchange of "
                       "grayscale fingerprint images"),
        QStringLiteral("Originator: FBI (U.S. Federal Bureau of Investigation)"),
        QStringLiteral("Type: Bitmap"),
        QStringLiteral("Colors: 8 bit grayscale"),
        QStringLiteral("Compression: Wavelet Scalar Quantization"),
        QStringLiteral("Maximum image size: 64K x 64K"),
        QStringLiteral("Multiple images per file: No"),
    };
}

// Asks QSysInfo at each call rather than keeping the value, and puts the fixed prefix "Operating
// System: " in front of the readable product name and version it returns.
QString operatingSystemLine() {
    return QStringLiteral("Operating System: ") + QSysInfo::prettyProductName();
}
