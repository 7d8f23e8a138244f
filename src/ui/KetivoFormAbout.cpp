#include "KetivoFormAbout.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Dialogs.h"
#include "FormUtilities.h"
#include "GestPayPal_Unit.h"
#include "InstallationSettings.h"
#include "KetivoMessaggi.h"
#include "MyMailObject.h"
#include "Pictures.h"
#include "QtText.h"
#include "StartupValues.h"
#include "UpdateCheck.h"

namespace quelvano {

namespace {

constexpr int kWidth = 635;
constexpr int kHeight = 656;
constexpr int kBlueTop = 186;  // the dark-blue part starts below the title area

const char* const kDisclaimer[kDisclaimerLineCount] = {
    "Questo programma è distribuito così com'è, senza alcuna garanzia.",
    "",
    "L'autore non garantisce che il programma sia privo di errori, né che",
    "i risultati delle ricerche siano completi o esatti.",
    "In nessun caso l'autore potrà essere ritenuto responsabile di danni,",
    "diretti o indiretti, né della perdita di dati o di lavoro derivanti",
    "dall'uso o dal mancato uso del programma.",
    "Usando il programma per qualunque scopo,  l'utente accetta di farlo",
    "a proprio rischio.",
};

// The dark-blue rectangle below the title area.
class TBluePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 64));
    }
};

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int top, int pointSize,
                  bool bold, const QColor& colour, bool link = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    if (pointSize > 0) {
        font.setPointSize(pointSize);
    }
    font.setBold(bold);
    font.setUnderline(link);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    if (link) {
        label->setCursor(Qt::PointingHandCursor);
    }
    label->adjustSize();
    label->move(24, top);
    return label;
}

}  // namespace

const char* const* DisclaimerLines() {
    return kDisclaimer;
}

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("Informazioni"));
    // A dialog border with the system menu only: no minimise, no maximise, no resizing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    const QColor yellow(255, 255, 0);
    LabelNomeVersPgm = MakeLabel(this, "LabelNomeVersPgm", QString(), 12, 16, true, Qt::black);
    LabelAutore = MakeLabel(this, "LabelAutore", Q(InstallationSettings().Text("credit_line")), 46,
                            14, true, Qt::red);
    ImageLogo = new QLabel(this);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setPixmap(LogoPicture());
    ImageLogo->adjustSize();
    ImageLogo->move(0, 80);

    auto* blue = new TBluePanel(this);
    blue->setObjectName(QStringLiteral("Shape1"));
    blue->setGeometry(0, kBlueTop, kWidth, kHeight - kBlueTop);
    MemoLicenza = new QPlainTextEdit(blue);
    MemoLicenza->setObjectName(QStringLiteral("MemoLicenza"));
    MemoLicenza->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MemoLicenza->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLicenza->setGeometry(20, 14, kWidth - 40, 176);
    Label7 = MakeLabel(blue, "Label7",
                       QStringLiteral("Per segnalazione errori, informazioni, richieste:"), 204, 0,
                       false, yellow);
    LabelIndirizzoEmail =
        MakeLabel(blue, "LabelIndirizzoEmail", Q(InstallationSettings().Text("contact_email")), 224,
                  0, true, yellow, true);
    Label8 =
        MakeLabel(blue, "Label8", QStringLiteral("Per il download di questo ed altri programmi:"),
                  254, 0, false, yellow);
    LabelLink = MakeLabel(blue, "LabelLink", Q(InstallationSettings().Text("download_page_url")),
                          274, 0, true, yellow, true);
    LabelLinkVerfAgg =
        MakeLabel(blue, "LabelLinkVerfAgg", QStringLiteral("Verifica aggiornamenti "), 304, 0, true,
                  yellow, true);
    LabelPayPal =
        MakeLabel(blue, "LabelPayPal",
                  QStringLiteral("Ti piace questo programma? Se vuoi, puoi fare una donazione !!!"),
                  338, 0, false, yellow);
    FrameGestPayPal1 = new TFrameGestPayPal(blue);
    FrameGestPayPal1->setObjectName(QStringLiteral("FrameGestPayPal1"));
    FrameGestPayPal1->setGeometry(0, 362, 200, 57);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), blue);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(0, 428, 90, 32);
    BitBtn1->setDefault(true);

    // An address that is not set hides its link (and what leads to it)
    // rather than offering a click that opens nothing.
    const auto hideWhenEmpty = [](QLabel* link, QLabel* lead) {
        if (link->text().isEmpty()) {
            link->hide();
            if (lead != nullptr) {
                lead->hide();
            }
        }
    };
    hideWhenEmpty(LabelIndirizzoEmail, Label7);
    hideWhenEmpty(LabelLink, Label8);
    if (InstallationSettings().Text("update_folder_url").empty()) {
        LabelLinkVerfAgg->hide();
    }
    if (FrameGestPayPal1->isHidden()) {
        LabelPayPal->hide();
    }
    for (QLabel* link : {LabelIndirizzoEmail, LabelLink, LabelLinkVerfAgg}) {
        link->installEventFilter(this);
    }
    connect(BitBtn1, &QPushButton::clicked, this, &TFormAbout::BitBtn1Click);
}

void TFormAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == LabelLink) {
            LabelLinkClick();
        } else if (watched == LabelIndirizzoEmail) {
            LabelIndirizzoEmailClick();
        } else if (watched == LabelLinkVerfAgg) {
            LabelLinkVerfAggClick();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormAbout::FormActivate() {
    if (activated_) {
        return;  // the first activation only
    }
    activated_ = true;
    LabelNomeVersPgm->setText(ProgramNameValue + QStringLiteral(" - ") + VersionValue);
    LabelNomeVersPgm->adjustSize();
    for (QWidget* control : std::initializer_list<QWidget*>{
             LabelNomeVersPgm, LabelAutore, ImageLogo, BitBtn1, LabelPayPal, FrameGestPayPal1}) {
        CentreHorizontally(*this, *control);
    }
    MemoLicenza->clear();
    QStringList lines;
    for (int i = 0; i < kDisclaimerLineCount; ++i) {
        lines.push_back(QString::fromUtf8(kDisclaimer[i]));
    }
    MemoLicenza->setPlainText(lines.join(QLatin1Char('\n')));
    MoveCaretToLine(*MemoLicenza, 0, true);
    MemoLicenza->setReadOnly(true);
}

void TFormAbout::BitBtn1Click() {
    accept();
}

void TFormAbout::LabelLinkClick() {
    Dialogs().OpenAddress(LabelLink->text());
}

void TFormAbout::LabelIndirizzoEmailClick() {
    // Whatever happens, nothing is said: the desktop's mail program takes over.
    SendAutomaticEmail({U(LabelIndirizzoEmail->text())}, U(ProgramNameValue), "", {}, false);
}

void TFormAbout::LabelLinkVerfAggClick() {
    if (updateCheck_.Running()) {
        return;
    }
    // The link says that it is busy while the window keeps answering.
    LabelLinkVerfAgg->setText(QStringLiteral("Verifica aggiornamenti in corso..."));
    LabelLinkVerfAgg->adjustSize();
    LabelLinkVerfAgg->setEnabled(false);
    LabelLinkVerfAgg->setCursor(Qt::BusyCursor);
    updateCheck_.Start(this, UpdateArchiveAddress(), LocalFileDay(ExecutablePath()),
                       [this](const TUpdateCheckResult& result) { UpdateCheckEnded(result); });
}

void TFormAbout::UpdateCheckEnded(const TUpdateCheckResult& result) {
    LabelLinkVerfAgg->setText(QStringLiteral("Verifica aggiornamenti "));
    LabelLinkVerfAgg->adjustSize();
    LabelLinkVerfAgg->setEnabled(true);
    LabelLinkVerfAgg->setCursor(Qt::PointingHandCursor);
    if (IsTestRun() && !result.ClipboardText.empty()) {
        CopyToClipboard(Q(result.ClipboardText));
    }
    switch (result.Answer) {
        case TUpdateCheckResult::Failed:
            ReportUnexpectedError(Q(result.ErrorText));
            break;
        case TUpdateCheckResult::DateUnknown:
            ShowStandardMessage(0, QStringLiteral("Aggiornamento: impossibile verificare (il sito "
                                                  "non dice la data del file)"));
            break;
        case TUpdateCheckResult::NoData:
            ShowStandardMessage(0, QStringLiteral("Errore nel reperire i dati dal sito, riprovare "
                                                  "più tardi"));
            break;
        case TUpdateCheckResult::Update:
            ShowPlainMessage(QStringLiteral("Presente un aggiornamento !!!"));
            if (!LabelLink->text().isEmpty()) {
                Dialogs().OpenAddress(LabelLink->text());
            }
            break;
        case TUpdateCheckResult::NoUpdate:
            ShowPlainMessage(QStringLiteral("Nessun aggiornamento disponibile"));
            break;
    }
}

void ShowAboutWindow(const QString& programName, const QString& version) {
    TFormAbout window;
    window.ProgramNameValue = programName;
    window.VersionValue = version;
    CentreOnWorkArea(window, false);
    Dialogs().ShowModal(window);
}

}  // namespace quelvano
