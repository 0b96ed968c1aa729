#include "tests/build/support/UtfWriteRead.h"

namespace QivTest {

WrittenUtfTable WriteAndRead(const Qivx::Zel2::TomToBinary::QivUtfDefScript& table, std::string_view encoding,
                             bool exactSize)
{
    WrittenUtfTable written;
    table.Serialize(written.bytes, written.reportedSize, encoding, exactSize);
    written.table = ReadUtfTable(written.bytes);
    return written;
}

} // namespace QivTest
