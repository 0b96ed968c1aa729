#pragma once
// Tests that keep meter settings: the panes' store loses group "meter"
// before and after each test.
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerSettings.h"

#include <QDialog>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStringList>

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {

class MeterStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ClearStore(); }
    void TearDown() override { ClearStore(); }

    static void ClearStore()
    {
        const auto store = OpenProfilerSettings();
        store->remove(QStringLiteral("meter"));
        store->sync();
    }
    static QStringList StoredKeys()
    {
        const auto store = OpenProfilerSettings();
        store->beginGroup(QStringLiteral("meter"));
        return store->childKeys();
    }
    static void Click(QDialog& dialog, const char* name)
    {
        dialog.findChild<QPushButton*>(QLatin1String(name))->click();
    }
    static QSpinBox* Spin(QDialog& dialog, const char* name) { return dialog.findChild<QSpinBox*>(QLatin1String(name)); }

    StringPool pool;
};

} // namespace Qivx::Zel2::Profiler
