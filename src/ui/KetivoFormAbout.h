// The About window: name and version, the disclaimer, the contact address,
// the download page, the update check and the donation button.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quelvano {

class TFrameGestPayPal;
struct THttpDateTime;

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    QString ProgramNameValue;
    QString VersionValue;

    void FormActivate();
    void BitBtn1Click();
    void LabelLinkClick();
    void LabelIndirizzoEmailClick();
    void LabelLinkVerfAggClick();

    QLabel* LabelNomeVersPgm;
    QLabel* LabelAutore;
    QLabel* ImageLogo;
    QPlainTextEdit* MemoLicenza;
    QLabel* Label7;
    QLabel* LabelIndirizzoEmail;
    QLabel* Label8;
    QLabel* LabelLink;
    QLabel* LabelLinkVerfAgg;
    QLabel* LabelPayPal;
    TFrameGestPayPal* FrameGestPayPal1;
    QPushButton* BitBtn1;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool activated_ = false;
};

// The nine lines of the disclaimer.
const char* const* DisclaimerLines();
inline constexpr int kDisclaimerLineCount = 9;
inline constexpr const char* kProgramVersion = "2.1.0.0";

// Creates the window with the two values, shows it modally, destroys it.
void ShowAboutWindow(const QString& programName, const QString& version);

// The address of the update archive: the update folder, the program's name, ".tgz".
std::string UpdateArchiveAddress();
// The calendar day (days since 1970-01-01, local time) of the file's last
// change; -1 when it cannot be read.
std::int64_t LocalFileDay(const std::string& path);
// An update is there when the archive carries a later calendar day.
bool UpdateAvailable(const THttpDateTime& remote, std::int64_t localDay);

}  // namespace quelvano
