// libFuzzer target over IniLines, which reads the raw lines of settings.ini.
// For each status key: nothing may crash or trip a sanitizer; a line found is
// a part of the file that sets that key as a whole word; putting the found
// line back changes nothing; and a replaced line is what is found afterwards.

#include "fuzzcheck.h"
#include "settings/inilines.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// Whether line, its leading blanks removed, is key, blanks and "=".
bool setsKey(const QByteArray &line, const QByteArray &key)
{
    int position = 0;
    while (position < line.size() && (line.at(position) == ' ' || line.at(position) == '\t'))
        ++position;
    if (line.mid(position, key.size()) != key)
        return false;
    position += key.size();
    while (position < line.size() && (line.at(position) == ' ' || line.at(position) == '\t'))
        ++position;
    return position < line.size() && line.at(position) == '=';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), static_cast<int>(size));
    for (const char *name : {"status1", "status2", "status3"}) {
        const QString key = QString::fromLatin1(name);
        const QByteArray found = IniLines::find(file, key);
        if (found.isNull()) {
            require(IniLines::replace(file, key, "x=1") == file, "no line, yet a replacement");
            continue;
        }
        require(file.contains(found), "a line that is not in the file");
        require(setsKey(found, QByteArray(name)), "a line that does not set the key");
        require(IniLines::replace(file, key, found) == file, "putting the line back changed");
        const QByteArray line = QByteArray(name) + "=new";
        require(IniLines::find(IniLines::replace(file, key, line), key) == line,
                "the replaced line is not found");
    }
    return 0;
}
