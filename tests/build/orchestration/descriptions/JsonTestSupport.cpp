#include "tests/build/orchestration/descriptions/JsonTestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace QivBuildTest {

namespace {

const char* const kFlatten = R"(
import json, sys
unsorted = []
def pairs(items):
    keys = [k for k, _ in items]
    if keys != sorted(keys):
        unsorted.append(','.join(keys))
    return dict(items)
with open(sys.argv[1], 'rb') as f:
    data = json.loads(f.read().decode('utf-8'), object_pairs_hook=pairs)
out = []
def walk(path, value):
    if isinstance(value, dict):
        out.append((path + '#', str(len(value))))
        for k, v in value.items():
            walk(path + '.' + k, v)
    elif isinstance(value, list):
        out.append((path + '#', str(len(value))))
        for i, v in enumerate(value):
            walk(path + '[%d]' % i, v)
    else:
        out.append((path, json.dumps(value, ensure_ascii=False)))
walk('', data)
for k, v in out:
    sys.stdout.write(k + '\t' + v + '\n')
for u in unsorted:
    sys.stdout.write('!unsorted\t' + u + '\n')
)";

} // namespace

ParsedJson ParseJsonFile(const std::string& path)
{
    ParsedJson result;
    QProcess python;
    python.start("python3", QStringList{"-c", kFlatten, QString::fromStdString(path)});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return result;
    result.parsed = true;
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const int tab = line.indexOf('\t');
        const std::string key = line.left(tab).toStdString();
        const std::string value = line.mid(tab + 1).toStdString();
        if (key == "!unsorted")
            result.unsortedObjects += value + "\n";
        else
            result.values[key] = value;
    }
    return result;
}

} // namespace QivBuildTest
