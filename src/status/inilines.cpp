/*
 * Finds and swaps single lines of an INI file as raw bytes, so everything outside the chosen line
 * stays unchanged. Both entry points go through keyLine, which has scan walk the file line by line
 * until a top-level line with the key turns up. The resulting span covers that line's content; a
 * start of -1 means there is no such line.
 */
#include "status/inilines.h"

namespace {

struct Span {
    int start = -1;
    int end = -1; // of the line's content, before its line end
};

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// The end of the content of the line that starts at `from`; a line whose last
// character is an unescaped backslash goes on on the next line.
int contentEnd(const QByteArray &file, int from)
{
    int position = from;
    while (position < file.size()) {
        if (!isLineEnd(file.at(position))) {
            ++position;
            continue;
        }
        // An even run of backslashes is made of escaped pairs: two end the line here, while one or
        // three join the next line to it.
        int backslashes = 0;
        for (int back = position - 1; back >= from && file.at(back) == '\\'; --back)
            ++backslashes;
        if (backslashes % 2 == 0)
            return position;
        position += file.mid(position, 2) == "\r\n" ? 2 : 1;
    }
    return position;
}

int nextLineStart(const QByteArray &file, int end)
{
    if (end < file.size() && file.at(end) == '\r')
        ++end;
    if (end < file.size() && file.at(end) == '\n')
        ++end;
    return end;
}

QByteArray trimmedStart(const QByteArray &content)
{
    int first = 0;
    while (first < content.size() && (content.at(first) == ' ' || content.at(first) == '\t'))
        ++first;
    return content.mid(first);
}

bool isKeyLine(const QByteArray &content, const QByteArray &key)
{
    const QByteArray text = trimmedStart(content);
    // Requiring = after the key keeps status1 from matching a status10 line, where 0= is left
    // over.
    return text.startsWith(key) && trimmedStart(text.mid(key.size())).startsWith('=');
}

// Calls visit(span, content, topLevel) for each line until it returns true.
template <typename Visit> Span scan(const QByteArray &file, Visit visit)
{
    // Lines before the first section header count as top level, just like those under [General].
    bool topLevel = true;
    int start = 0;
    while (start < file.size()) {
        const int end = contentEnd(file, start);
        const QByteArray content = file.mid(start, end - start);
        const QByteArray text = trimmedStart(content);
        if (text.startsWith('['))
            topLevel = text.trimmed() == "[General]";
        if (visit(content, topLevel))
            return {start, end};
        start = nextLineStart(file, end);
    }
    return {};
}

Span keyLine(const QByteArray &file, const QString &key)
{
    const QByteArray name = key.toUtf8();
    return scan(file, [&name](const QByteArray &content, bool topLevel) {
        return topLevel && isKeyLine(content, name);
    });
}

} // namespace

namespace IniLines {

// A null result means the key is missing; of duplicate keys the first line counts.
QByteArray find(const QByteArray &file, const QString &key)
{
    const Span span = keyLine(file, key);
    if (span.start < 0)
        return QByteArray();
    return file.mid(span.start, span.end - span.start);
}

QByteArray replace(const QByteArray &file, const QString &key, const QByteArray &line)
{
    const Span span = keyLine(file, key);
    if (span.start < 0)
        return file;
    // The span stops before the line end, which stays in place, so line must not bring its own.
    return file.left(span.start) + line + file.mid(span.end);
}

} // namespace IniLines
