#include <gtest/gtest.h>

#include "runtime/fs/QivFs.h"
#include "runtime/voice/QivKestoFileLoader.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/OwnHome.h"


#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class QivFsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of this run's own: another run of the tests on the
        // machine makes the same test's folder at the same time.
        dir = QivTest::OwnFolder(std::string("qivfs-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        for (int i = 0; i < 200000; ++i)
            content.push_back(static_cast<char>(i * 7 + i / 256));
        path = (dir / "data.bin").string();
        std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    std::string path;
    std::vector<char> content;
};

int WaitWhileLoading(QivFsLoaderHn loader)
{
    int status = QIVFS_LOADER_STATUS_LOADING;
    while (qivFsLoader_GetStatus(loader, &status) == 0 && status == QIVFS_LOADER_STATUS_LOADING)
        std::this_thread::yield();
    return status;
}

template <typename Done>
void ExecuteUntil(QivKestoFileLoader* loader, Done done)
{
    while (!done())
        qivKestoFileLoader_Execute(loader);
}

TEST_F(QivFsTest, LibraryStartsOnceAndReportsDevices)
{
    std::int32_t size = 0;
    ASSERT_EQ(qivFs_CalculateWorkSizeForLibrary(nullptr, &size), 0);
    std::vector<std::uint8_t> work(static_cast<std::size_t>(size));
    ErrorCapture errors;
    ASSERT_EQ(qivFs_InitializeLibrary(nullptr, work.data(), size), 0);
    EXPECT_TRUE(qivFs_IsInitialized());
    EXPECT_NE(qivFs_InitializeLibrary(nullptr, work.data(), size), 0);
    EXPECT_EQ(errors.Count("E2008072813"), 1);
    std::int32_t info[8];
    EXPECT_EQ(qivFs_GetDeviceInfo(7, info), 0);
    EXPECT_GT(info[5], 0);
    EXPECT_EQ(qivFs_GetDeviceInfo(8, info), -2);
    EXPECT_EQ(errors.Count("E2008091870"), 1);
    qivFs_FinalizeLibrary();
    EXPECT_FALSE(qivFs_IsInitialized());
}

TEST_F(QivFsTest, LoaderReadsARangeAsynchronously)
{
    std::int32_t size = 0;
    ASSERT_EQ(qivFsLoader_CalculateWorkSize(&size), 0);
    std::vector<std::uint8_t> work(static_cast<std::size_t>(size));
    QivFsLoaderHn loader = nullptr;
    ASSERT_EQ(qivFsLoader_Create(&loader, work.data(), size), 0);
    ASSERT_EQ(qivFsLoader_RegisterFile(loader, nullptr, path.c_str()), 0);
    std::int64_t fileSize = 0;
    EXPECT_NE(qivFsLoader_GetFileSize(loader, &fileSize), 0);

    std::vector<char> buffer(150000);
    ASSERT_EQ(qivFsLoader_Load(loader, 1000, 150000, buffer.data(), 150000), 0);
    int status = -1;
    qivFsLoader_GetStatus(loader, &status);
    EXPECT_TRUE(status == QIVFS_LOADER_STATUS_LOADING || status == QIVFS_LOADER_STATUS_COMPLETE);
    EXPECT_EQ(WaitWhileLoading(loader), QIVFS_LOADER_STATUS_COMPLETE);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), content.begin() + 1000));
    std::int64_t loaded = 0;
    qivFsLoader_GetLoadedSize(loader, &loaded);
    EXPECT_EQ(loaded, 150000);
    EXPECT_EQ(qivFsLoader_GetFileSize(loader, &fileSize), 0);
    EXPECT_EQ(fileSize, 200000);

    // A range past the file's end fails instead of looking complete.
    ASSERT_EQ(qivFsLoader_Load(loader, 100000, 150000, buffer.data(), 150000), 0);
    EXPECT_EQ(WaitWhileLoading(loader), QIVFS_LOADER_STATUS_ERROR);
    EXPECT_EQ(qivFsLoader_Stop(loader), 0);
    qivFsLoader_Destroy(loader);

    ErrorCapture errors;
    EXPECT_EQ(qivFsLoader_Stop(nullptr), -2);
    EXPECT_EQ(qivFsLoader_SetSetting(nullptr, 3), -2);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2008071729", "E2008073101"}));
}

TEST_F(QivFsTest, StdioReadsSeeksAndClampsAtZero)
{
    QivFsStdioHn file = qivFsStdio_OpenFile(nullptr, path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(qivFsStdio_GetFileSize(file), 200000);
    char bytes[4];
    EXPECT_EQ(qivFsStdio_SeekFile(file, -4, 2), 0);
    EXPECT_EQ(qivFsStdio_ReadFile(file, 10, bytes, sizeof bytes), 4);
    EXPECT_EQ(bytes[3], content.back());
    EXPECT_EQ(qivFsStdio_ReadFile(file, 4, bytes, sizeof bytes), 0);
    EXPECT_EQ(qivFsStdio_SeekFile(file, -10, 0), 0);
    EXPECT_EQ(qivFsStdio_ReadFile(file, 1, bytes, sizeof bytes), 1);
    EXPECT_EQ(bytes[0], content[0]);
    qivFsStdio_CloseFile(file);
    EXPECT_EQ(qivFsStdio_OpenFile(nullptr, (dir / "missing").string().c_str(), "rb"), nullptr);
    EXPECT_EQ(qivFsStdio_GetFileSize(nullptr), -1);

    QivFsFileEntry entry;
    bool found = false;
    EXPECT_EQ(qivFsBinder_FindFileByPath(nullptr, path.c_str(), &entry, &found), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(entry.size, 200000);
    ErrorCapture errors;
    EXPECT_EQ(qivFsBinder_FindFileById(nullptr, -1, &entry, &found), -2);
    EXPECT_EQ(errors.Count("E2014012701"), 1);
}

TEST_F(QivFsTest, FileLoaderOpensToReadyAndRecoversFromMisuse)
{
    std::vector<std::uint8_t> work(static_cast<std::size_t>(qivKestoFileLoader_CalculateWorkSize()));
    QivKestoFileLoader* loader = qivKestoFileLoader_Create(work.data(), static_cast<std::int32_t>(work.size()));
    ASSERT_NE(loader, nullptr);
    ErrorCapture errors;
    qivKestoFileLoader_RegisterFile(loader, nullptr, path.c_str());
    EXPECT_EQ(qivKestoFileLoader_GetFileSize(loader), -1);
    EXPECT_EQ(errors.Count("E09012005F"), 1);
    EXPECT_EQ(qivKestoFileLoader_Open(loader), 0);
    ExecuteUntil(loader, [&] { return loader->state != QIVKESTO_FILELOADER_STATE_OPENING; });
    ASSERT_EQ(loader->state, QIVKESTO_FILELOADER_STATE_READY);
    EXPECT_EQ(qivKestoFileLoader_GetFileSize(loader), 200000);

    std::vector<char> buffer(4096);
    qivKestoFileLoader_Load(loader, 4096, 4096, buffer.data(), 4096, 2);
    ExecuteUntil(loader, [&] { return loader->state != QIVKESTO_FILELOADER_STATE_LOADING; });
    EXPECT_EQ(loader->state, QIVKESTO_FILELOADER_STATE_READY);
    EXPECT_EQ(qivKestoFileLoader_GetLoadedSize(loader), 4096);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), content.begin() + 4096));

    qivKestoFileLoader_RegisterFile(loader, nullptr, path.c_str());
    EXPECT_EQ(errors.Count("E09011612F"), 1);
    EXPECT_EQ(loader->state, QIVKESTO_FILELOADER_STATE_ERROR);
    qivKestoFileLoader_Stop(loader);
    EXPECT_EQ(loader->state, QIVKESTO_FILELOADER_STATE_IDLE);
    qivKestoFileLoader_Destroy(loader);
}

TEST_F(QivFsTest, FileLoaderEndsInErrorWhenALoadFails)
{
    std::vector<std::uint8_t> work(static_cast<std::size_t>(qivKestoFileLoader_CalculateWorkSize()));
    QivKestoFileLoader* loader = qivKestoFileLoader_Create(work.data(), static_cast<std::int32_t>(work.size()));
    ASSERT_NE(loader, nullptr);
    qivKestoFileLoader_RegisterFile(loader, nullptr, path.c_str());
    ASSERT_EQ(qivKestoFileLoader_Open(loader), 0);
    ExecuteUntil(loader, [&] { return loader->state != QIVKESTO_FILELOADER_STATE_OPENING; });
    // The loader holds the file it opened, so the file is cut in place.
    std::filesystem::resize_file(path, 0);
    std::vector<char> buffer(16);
    qivKestoFileLoader_Load(loader, 0, 16, buffer.data(), 16, 2);
    ExecuteUntil(loader, [&] {
        return loader->state == QIVKESTO_FILELOADER_STATE_ERROR || loader->state == QIVKESTO_FILELOADER_STATE_READY;
    });
    EXPECT_EQ(loader->state, QIVKESTO_FILELOADER_STATE_ERROR);
    qivKestoFileLoader_Stop(loader);
    EXPECT_EQ(loader->state, QIVKESTO_FILELOADER_STATE_IDLE);
    qivKestoFileLoader_Destroy(loader);
}

TEST_F(QivFsTest, BindOperationsOverPlainFilesFindNoBind)
{
    ErrorCapture errors;
    int status = QIVFS_BINDER_STATUS_COMPLETE;
    EXPECT_EQ(qivFsBinder_GetStatus(0, &status), -2);
    EXPECT_EQ(status, QIVFS_BINDER_STATUS_ERROR);
    EXPECT_EQ(qivFsBinder_GetStatus(5, nullptr), -2);
    EXPECT_EQ(qivFsBinder_Unbind(3), -2);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2026121721", "E2026121720", "E2026121721"}));
    EXPECT_NE(errors.Messages()[2].find("(3)"), std::string::npos) << errors.Messages()[2];

    // Destroying the plain file system is no error, and files are still found.
    errors.Clear();
    EXPECT_EQ(qivFsBinder_Destroy(nullptr), 0);
    EXPECT_TRUE(errors.Ids().empty());
    QivFsFileEntry entry{};
    bool found = false;
    ASSERT_EQ(qivFsBinder_FindFileByPath(nullptr, path.c_str(), &entry, &found), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(entry.size, std::int64_t(content.size()));
    int notABinder = 0;
    EXPECT_EQ(qivFsBinder_Destroy(reinterpret_cast<QivFsBinderHn>(&notABinder)), -2);
    EXPECT_EQ(errors.Count("E2026121722"), 1);
}

// Only a regular file is found or opened for reading: a FIFO does not
// block, a link to a device has no size to load, a folder is no file.
TEST_F(QivFsTest, OnlyRegularFilesAreFoundOrOpenedForReading)
{
    const std::string other = (dir / "sheet.kcb").string();
    for (const QivTest::DamageKind kind : {QivTest::DamageKind::Folder, QivTest::DamageKind::DanglingLink,
                                           QivTest::DamageKind::LinkToDevice, QivTest::DamageKind::Fifo}) {
        SCOPED_TRACE(QivTest::DamageName(kind));
        ASSERT_TRUE(QivTest::MakeDamaged(other, kind, ""));
        QivFsFileEntry entry{1, 1};
        bool found = true;
        ASSERT_EQ(qivFsBinder_FindFileByPath(nullptr, other.c_str(), &entry, &found), 0);
        EXPECT_FALSE(found);
        EXPECT_EQ(qivFsStdio_OpenFile(nullptr, other.c_str(), "rb"), nullptr);
    }
}

}  // namespace
