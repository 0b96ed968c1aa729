#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSettings;
class QStringList;
class QShowEvent;
class QWidget;

namespace Qivx::SprockQt {
class LineEditNotifyFocus;
}

namespace Qivx::Zel2::Profiler {

// One connection target of the version combo: its item id (group * 65536 +
// index) and its label.
struct ConnectionTarget {
    std::uint32_t id;
    const char* label;
};

// The dialog in which the user enters the monitor's IPv4 address and port
// and the version of the software on the other side. It does not connect:
// Connect emits `connection`; whoever connects emits `accepted` on success,
// which saves the address into the history. Addresses ("ipHistory") and the
// version choice ("protocolVersionItemPair") live in the given application
// store, which must outlive the dialog.
class IPAddressSetting : public QDialog {
    Q_OBJECT
public:
    explicit IPAddressSetting(QSettings& settings, QWidget* parent = nullptr);
    ~IPAddressSetting() override;

    QString GetAddress() const;
    QString GetPort() const;
    // The port as the connector takes it: its low 16 bits.
    std::uint16_t GetPortNumber() const;
    std::uint32_t GetProtocolVersion() const { return protocolVersion_; }
    std::int32_t GetLogMode() const { return logMode_; }
    void SetLogMode(std::int32_t mode) { logMode_ = mode; }
    // Fewer than four "."-separated parts leave the octets as they are; the
    // port is set in every case.
    void SetAddress(const QString& address, const QString& port);
    // Shows the connection log with "[hh:mm:ss]" and the text as a new line.
    // May be called from any thread: the line is handed to the dialog's.
    Q_INVOKABLE void AppendLog(const QString& text);

    // The version combo's groups: header text and targets, newest first.
    static const char* GroupHeader(int group);
    static const std::vector<ConnectionTarget>& GroupTargets(int group);
    static constexpr int kGroupCount = 3;

signals:
    void connection();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Form;

    void ChainField(SprockQt::LineEditNotifyFocus* field, QWidget* next);
    void PickHistory(int index);
    void PickVersion(int index);
    void SaveHistory();
    void ApplyHistoryEntry(const QString& entry);
    void FillHistory(const QStringList& entries);

    std::unique_ptr<Form> ui;
    std::int32_t logMode_ = -1;
    std::uint32_t protocolVersion_;
    QSettings& settings_;
};

} // namespace Qivx::Zel2::Profiler
