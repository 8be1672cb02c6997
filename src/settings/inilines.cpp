#include "settings/inilines.h"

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

// Whether a line, its leading blanks removed, sets key.
bool isKeyLine(const QByteArray &text, const QByteArray &key)
{
    return text.startsWith(key) && trimmedStart(text.mid(key.size())).startsWith('=');
}

// The line of key among the top-level keys (before any section, or in
// [General]); an empty span when there is none.
Span keyLine(const QByteArray &file, const QString &key)
{
    const QByteArray name = key.toUtf8();
    bool topLevel = true;
    int start = 0;
    while (start < file.size()) {
        const int end = contentEnd(file, start);
        const QByteArray text = trimmedStart(file.mid(start, end - start));
        if (text.startsWith('['))
            topLevel = text.trimmed() == "[General]";
        else if (topLevel && isKeyLine(text, name))
            return {start, end};
        start = nextLineStart(file, end);
    }
    return {};
}

} // namespace

namespace IniLines {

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
    return file.left(span.start) + line + file.mid(span.end);
}

} // namespace IniLines
