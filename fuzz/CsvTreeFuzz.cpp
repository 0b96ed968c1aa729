// The CSV tree reader on any text laid out as an import file: a first line
// it ignores, the column names, then one object per line; the rows whose
// parent path is the first row's go under the root.
#include <string>
#include <vector>

#include "framework/objects/Selka2CsvDeSerializer.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "fuzz/FuzzSupport.h"
#include "project/KfCsvUtility.h"

using namespace Qivx::Selka;
using Qivx::Zel2::QivKestoForge::KfCore::KfCsvUtility;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }

    Selka2Manager manager;
    Selka2CsvDeSerializer reader(&manager);
    reader.SetErrorHandler([](const Selka2ErrorType&, const std::string&, bool&) {});
    // As the import reads them: an empty name keeps its column's place.
    if (lines.size() > 1) {
        for (std::size_t from = 0;;) {
            const std::size_t next = lines[1].find(',', from);
            reader.GetColumnNames().push_back(lines[1].substr(from, next == std::string::npos ? next : next - from));
            if (next == std::string::npos)
                break;
            from = next + 1;
        }
    }
    for (std::size_t i = 2; i < lines.size(); ++i) {
        Selka2CsvRow row;
        KfCsvUtility::FillCsvRow(row, KfCsvUtility::SplitCsvLine(lines[i]), reader);
        reader.GetRows().push_back(std::move(row));
    }
    const std::string target = reader.GetRows().empty() ? std::string("/") : reader.GetRows().front().path;
    DeleteTree(reader.DeSerialize(target));
    return 0;
}
