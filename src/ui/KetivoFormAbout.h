// The About window: name and version, the disclaimer, the contact address,
// the download page, the update check and the donation button.
#pragma once

#include <QDialog>
#include <QString>

#include "UpdateCheck.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quelvano {

class TFrameGestPayPal;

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
    void LabelLicenzaClick();
    void LabelLinkVerfAggClick();

    QLabel* LabelNomeVersPgm;
    QLabel* LabelAutore;
    QLabel* ImageLogo;
    QPlainTextEdit* MemoLicenza;
    QLabel* Label7;
    QLabel* LabelIndirizzoEmail;
    QLabel* Label8;
    QLabel* LabelLink;
    QLabel* LabelLicenzaTitolo;
    QLabel* LabelLicenza;
    QLabel* LabelLinkVerfAgg;
    QLabel* LabelPayPal;
    TFrameGestPayPal* FrameGestPayPal1;
    QPushButton* BitBtn1;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateCheckEnded(const TUpdateCheckResult& result);
    bool activated_ = false;
    // Last of the members: ended and waited for before the labels go.
    TUpdateCheckThread updateCheck_;
};

// The nine lines of the disclaimer.
const char* const* DisclaimerLines();
inline constexpr int kDisclaimerLineCount = 9;
inline constexpr const char* kProgramVersion = "2.1.0.0";

// Creates the window with the two values, shows it modally, destroys it.
void ShowAboutWindow(const QString& programName, const QString& version);

}  // namespace quelvano
