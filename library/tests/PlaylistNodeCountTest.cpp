// The size of a playlist tree read from its Count attributes, which scales an import's progress
// and its "playlists remaining".
#include "library/import/PlaylistNodeCount.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QString>

#include <gtest/gtest.h>

namespace {

// A chain of folders, each the one child of the one above, with a playlist at the bottom.
QString folderChain(int depth)
{
    QString xml;
    for (int level = 0; level < depth; ++level)
        xml += QStringLiteral("<NODE Type=\"0\" Name=\"F%1\" Count=\"1\">").arg(level);
    xml += QStringLiteral("<NODE Type=\"1\" Name=\"Set\" Entries=\"2\"/>");
    for (int level = 0; level < depth; ++level)
        xml += QStringLiteral("</NODE>");
    return xml;
}

TEST(PlaylistNodeCount, EachNodeCountsOnceWhateverFoldersLieAboveIt)
{
    struct Case
    {
        const char* what;
        QString nodes;  // below <PLAYLISTS>
        bool everyNode; // the file's every NODE is given, else the first one
        int expected;
    };
    const Case cases[] = {
        {"a folder of two playlists without Count",
         "<NODE Type=\"0\" Count=\"3\"><NODE Type=\"1\"/><NODE Type=\"1\"/></NODE>", false, 3},
        {"a folder's nodes below other elements",
         "<NODE Type=\"0\" Count=\"1\"><SUBNODES><NODE Type=\"0\" Count=\"2\"><NODE Type=\"1\" Count=\"4\"/>"
         "</NODE></SUBNODES></NODE>",
         false, 7},
        {"a playlist's own elements are not read",
         "<NODE Type=\"1\" Count=\"2\"><NODE Type=\"0\" Count=\"5\"/></NODE>", false, 2},
        {"no number, no count and no folder",
         "<NODE Type=\"x\" Count=\"many\"><NODE Type=\"0\" Count=\"5\"/></NODE>", false, 0},
        {"nested folders, every node given",
         "<NODE Type=\"0\" Count=\"1\"><NODE Type=\"0\" Count=\"2\">"
         "<NODE Type=\"1\"/><NODE Type=\"1\"/></NODE></NODE>",
         true, 3},
        // Summed once per folder above it, the bottom folder alone would count 2^39 times.
        {"forty folders deep", folderChain(40), false, 40},
        {"forty folders deep, every node given", folderChain(40), true, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDomDocument document;
        ASSERT_TRUE(document.setContent(QStringLiteral("<DJ><PLAYLISTS>") + c.nodes +
                                        QStringLiteral("</PLAYLISTS></DJ>")));
        const QDomElement playlists = document.documentElement().firstChildElement();
        const QDomNodeList nodes =
            c.everyNode ? playlists.elementsByTagName(QStringLiteral("NODE")) : playlists.childNodes();
        EXPECT_EQ(countPlaylistNodes(nodes), c.expected);
    }
}

} // namespace
