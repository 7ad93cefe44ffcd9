/*
 * Builds small content packages in memory and saves them, so that tests can give the reader known
 * bytes. The index is written first, by recursion through the folder tree, and the file bytes
 * last, because their positions are unknown until the index is finished. Positions therefore start
 * as placeholders and are patched later. Use a new Writer for each package: the list of waiting
 * file bytes is not emptied between builds.
 */
#pragma once

// Writes content packages from the package layout: a header, the folder tree with its
// tables, then the file bytes (scrambled with the key for "vfsx").

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace vfsfixture {

struct Dir
{
    QByteArray name;
    std::vector<Dir> dirs;
    std::vector<std::pair<QByteArray, QByteArray>> files;
};

class Writer
{
public:
    QByteArray build(const std::vector<Dir>& roots, bool scrambled, const QByteArray& key)
    {
        m_buffer = scrambled ? "vfsx" : "vfsb";
        // Four bytes of magic and these sixteen put vfsi at 20, the root count at 24 and the first
        // folder header at 28.
        m_buffer.append(16, '\0');
        m_buffer.append("vfsi");
        append32(int32_t(roots.size()));
        writeHeaders(roots);
        for (const auto& [at, data] : m_pending) {
            patch32(at, m_buffer.size());
            const int start = m_buffer.size();
            m_buffer.append(data);
            if (scrambled) {
                // The key starts again at its first byte for each file, so an entry decodes
                // without regard to its place in the package. The key must not be empty.
                for (int i = 0; i < data.size(); ++i)
                    m_buffer[start + i] = char(m_buffer[start + i] ^ key[i % key.size()]);
            }
        }
        return m_buffer;
    }

    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    static void patch32(QByteArray& buffer, int at, int32_t value)
    {
        // Low byte first: 258 becomes 02 01 00 00, and -1 becomes four ff bytes.
        for (int i = 0; i < 4; ++i)
            buffer[at + i] = char(uint32_t(value) >> (8 * i));
    }
    static int32_t read32(const QByteArray& buffer, int at)
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(buffer[at + i])) << (8 * i);
        return int32_t(v);
    }

private:
    int append32(int32_t value)
    {
        const int at = m_buffer.size();
        m_buffer.append(4, '\0');
        patch32(at, value);
        return at;
    }
    void patch32(int at, int32_t value) { patch32(m_buffer, at, value); }
    void appendString(const QByteArray& text)
    {
        append32(text.size());
        m_buffer.append(text);
    }
    // Sibling headers stand in one unbroken run, so a table is found by one position and a count.
    // With roots "a" and "Devices" the headers take 28 to 48 and 49 to 75, and the first table
    // starts at 76. An empty table keeps position -1.
    void writeHeaders(const std::vector<Dir>& dirs)
    {
        std::vector<std::pair<int, int>> tables; // where each header's two positions go
        for (const Dir& d : dirs) {
            appendString(d.name);
            const int children = append32(-1);
            append32(int32_t(d.dirs.size()));
            const int records = append32(-1);
            append32(int32_t(d.files.size()));
            tables.emplace_back(children, records);
        }
        for (size_t i = 0; i < dirs.size(); ++i) {
            if (!dirs[i].dirs.empty()) {
                patch32(tables[i].first, m_buffer.size());
                writeHeaders(dirs[i].dirs);
            }
            if (!dirs[i].files.empty()) {
                patch32(tables[i].second, m_buffer.size());
                for (const auto& [name, data] : dirs[i].files) {
                    appendString(name);
                    m_pending.emplace_back(append32(0), data);
                    append32(data.size());
                }
            }
        }
    }

    QByteArray m_buffer;
    std::vector<std::pair<int, QByteArray>> m_pending;
};

} // namespace vfsfixture
