/*
 * Checks that characters a drive cannot hold are swapped one by one for private use code points,
 * and that decoding gives the name back.
 */
#include "core/util/NormalizePath.h"
#include "core/util/FileNameCharacters.h"

#include <gtest/gtest.h>

TEST(NormalizePath, RewritesWhatADriveCannotHold)
{
    // A colon becomes U+F022, bytes EF 80 A2, but stays after a drive letter. Dots and spaces
    // change at the end of a component: in "name. " the space is replaced and the dot kept, while
    // "." and ".." stay whole. Literals are split where the next letter would be read as a hex
    // digit.
    struct Case
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"/media/sda1/Music/", "/media/sda1/Music/"},
        {"/a:b/c?d", "/a\xEF\x80\xA2"
                     "b/c\xEF\x80\xA5"
                     "d"},
        {"C:/x|y", "C:/x\xEF\x80\xA7y"},
        {"/name. /end ", "/name.\xEF\x80\xA8/end\xEF\x80\xA8"},
        {"/a./b", "/a\xEF\x80\xA9/b"},
        {"/../x/./\x01\x1F", "/../x/./\xEF\x80\x81\xEF\x80\x9F"},
        {"/\"*<>\\", "/\xEF\x80\xA0\xEF\x80\xA1\xEF\x80\xA3\xEF\x80\xA4\xEF\x80\xA6"},
        {"/a b.mp3", "/a b.mp3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(veyUtils::normalizePath(c.in), c.out) << c.in;
}

TEST(NormalizePath, DecodingGivesBackWhatWasEncoded)
{
    for (const char* name : {"/media/usb1/What?/", "/x/a:b|c", "/plain name.mp3", "net:/share/\"q\""}) {
        const QString encoded = QString::fromStdString(veyUtils::normalizePath(name));
        EXPECT_EQ(decodePrivateUseCharactersQString(encoded), QString::fromUtf8(name)) << name;
    }
    // Three bytes are needed: a cut-off stand-in stays as it is.
    EXPECT_EQ(decodePrivateUseCharactersQString(QStringLiteral("end")), QStringLiteral("end"));
}
