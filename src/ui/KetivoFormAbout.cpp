/*
 * Builds the About window: a white title area above a dark-blue column with the disclaimer, the
 * links, the donation button and OK. The constructor creates the controls, hides what the settings
 * leave empty and fixes the window's size from the rest. The program name and version arrive
 * afterwards in two fields, which FormActivate reads when the window is first shown. Clicks on the
 * links come through eventFilter, and an update check started there ends in UpdateCheckEnded.
 */
#include "KetivoFormAbout.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "FormUtilities.h"
#include "GestPayPal_Unit.h"
#include "InstallationSettings.h"
#include "KetivoMessaggi.h"
#include "MyMailObject.h"
#include "PathNames.h"
#include "Pictures.h"
#include "QtText.h"
#include "StartupValues.h"
#include "UpdateCheck.h"

namespace quelvano {

namespace {

constexpr int kWidth = 635;

// The length comes from kDisclaimerLineCount, which also drives the loop in FormActivate and the
// height of the text box. More strings than that do not compile; fewer leave null pointers at the
// end.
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

// A pointSize of 0 keeps the default size. With link set the label gets an underline and a hand
// cursor but no click action: the caller has to install the event filter. The position set at the
// end lasts for labels that stand free; a layout moves those added to it.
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

// The array is static and stays valid for the whole run. It has no closing null, so a reader has
// to stop after kDisclaimerLineCount entries.
const char* const* DisclaimerLines() {
    return kDisclaimer;
}

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("Informazioni"));
    // A dialog border with the system menu only: no minimise, no maximise, no resizing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // The white title area: the program, the author when there is one, the logo.
    const QColor yellow(255, 255, 0);
    // Empty for now, since the name and version are set after construction; FormActivate fills it
    // in.
    LabelNomeVersPgm = MakeLabel(this, "LabelNomeVersPgm", QString(), 12, 16, true, Qt::black);
    LabelAutore = MakeLabel(this, "LabelAutore", Q(InstallationSettings().Text("credit_line")), 46,
                            14, true, Qt::red);
    ImageLogo = new QLabel(this);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setPixmap(LogoPicture());
    ImageLogo->adjustSize();
    // Without an author the logo moves up into that row, from 80 to 46, and blueTop below follows
    // it. The x position of 0 is provisional, as FormActivate centres the title controls.
    if (LabelAutore->text().isEmpty()) {
        LabelAutore->hide();
        ImageLogo->move(0, 46);
    } else {
        ImageLogo->move(0, 80);
    }
    const int blueTop = ImageLogo->y() + ImageLogo->height();

    // The dark-blue part: what is set of the disclaimer, the addresses and the
    // button, one below the other, so that what is not set leaves no hole.
    auto* blue = new TBluePanel(this);
    blue->setObjectName(QStringLiteral("Shape1"));
    auto* column = new QVBoxLayout(blue);
    column->setContentsMargins(24, 14, 24, 14);
    column->setSpacing(10);
    MemoLicenza = new QPlainTextEdit(blue);
    MemoLicenza->setObjectName(QStringLiteral("MemoLicenza"));
    MemoLicenza->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without wrapping, one string takes one row, which the fixed height relies on. Nine lines
    // with a line spacing of 16, a frame of 1 and a document margin of 4 give 144 + 2 * 5 + 4 =
    // 158 pixels.
    MemoLicenza->setLineWrapMode(QPlainTextEdit::NoWrap);
    // As high as the disclaimer's lines, without an empty strip below them.
    MemoLicenza->setFixedHeight(
        MemoLicenza->fontMetrics().lineSpacing() * kDisclaimerLineCount +
        2 * (MemoLicenza->frameWidth() +
             static_cast<int>(MemoLicenza->document()->documentMargin())) +
        4);
    column->addWidget(MemoLicenza);
    // A line that leads to a link, and the link, as one group.
    const auto addGroup = [&](const char* leadName, const QString& lead, const char* linkName,
                              const QString& link, QLabel*& leadLabel, QLabel*& linkLabel) {
        // Both labels sit in a widget of their own, so that hiding it removes them together with
        // the spacing between them.
        auto* group = new QWidget(blue);
        group->setObjectName(QLatin1String(linkName) + QStringLiteral("Gruppo"));
        auto* lines = new QVBoxLayout(group);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        // The labels are created even for an empty address, so the members passed by reference are
        // always set and the event filters can be installed below without a null check.
        leadLabel = MakeLabel(group, leadName, lead, 0, 0, false, yellow);
        linkLabel = MakeLabel(group, linkName, link, 0, 0, true, yellow, true);
        lines->addWidget(leadLabel, 0, Qt::AlignLeft);
        lines->addWidget(linkLabel, 0, Qt::AlignLeft);
        column->addWidget(group);
        // An address that is not set hides its link and what leads to it
        // rather than offering a click that opens nothing.
        if (link.isEmpty()) {
            group->hide();
        }
    };
    addGroup("Label7", QStringLiteral("Per segnalazione errori, informazioni, richieste:"),
             "LabelIndirizzoEmail", Q(InstallationSettings().Text("contact_email")), Label7,
             LabelIndirizzoEmail);
    addGroup("Label8", QStringLiteral("Per il download di questo ed altri programmi:"),
             "LabelLink", Q(InstallationSettings().Text("download_page_url")), Label8, LabelLink);
    // A path that does not name a regular file is treated like one that is not set: the link text
    // becomes empty and the group is hidden.
    const std::string licence = InstallationSettings().Text("licence_file");
    addGroup("LabelLicenzaTitolo", QStringLiteral("Licenza e condizioni d'uso:"), "LabelLicenza",
             IsRegularFile(licence) ? Q(licence) : QString(), LabelLicenzaTitolo, LabelLicenza);
    LabelLinkVerfAgg = MakeLabel(blue, "LabelLinkVerfAgg", QStringLiteral("Verifica aggiornamenti "),
                                 0, 0, true, yellow, true);
    column->addWidget(LabelLinkVerfAgg, 0, Qt::AlignLeft);
    if (InstallationSettings().Text("update_folder_url").empty()) {
        LabelLinkVerfAgg->hide();
    }
    LabelPayPal =
        MakeLabel(blue, "LabelPayPal",
                  QStringLiteral("Ti piace questo programma? Se vuoi, puoi fare una donazione !!!"),
                  0, 0, false, yellow);
    column->addWidget(LabelPayPal, 0, Qt::AlignHCenter);
    FrameGestPayPal1 = new TFrameGestPayPal(blue);
    FrameGestPayPal1->setObjectName(QStringLiteral("FrameGestPayPal1"));
    FrameGestPayPal1->setFixedSize(200, 57);
    column->addWidget(FrameGestPayPal1, 0, Qt::AlignHCenter);
    // isHidden() is true here when the frame has hidden itself for want of an address. A child
    // merely waiting for its window to be shown does not count as hidden.
    if (FrameGestPayPal1->isHidden()) {
        LabelPayPal->hide();
    }
    BitBtn1 = new QPushButton(QStringLiteral("OK"), blue);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedSize(90, 32);
    BitBtn1->setDefault(true);
    column->addWidget(BitBtn1, 0, Qt::AlignHCenter);

    // Hidden entries take no room in the layout's size hint, so this has to come after everything
    // has been added and hidden. The window's fixed height then fits just what is set.
    const int blueHeight = column->sizeHint().height();
    blue->setGeometry(0, blueTop, kWidth, blueHeight);
    setFixedSize(kWidth, blueTop + blueHeight);

    for (QLabel* link : {LabelIndirizzoEmail, LabelLink, LabelLicenza, LabelLinkVerfAgg}) {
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
        } else if (watched == LabelLicenza) {
            LabelLicenzaClick();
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
    // Centring depends on the widths, so it follows the adjustSize() for the new title text.
    for (QWidget* control :
         std::initializer_list<QWidget*>{LabelNomeVersPgm, LabelAutore, ImageLogo}) {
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
    // The label's visible text is itself the address that is opened, so shortening or decorating
    // it would break the link.
    Dialogs().OpenAddress(LabelLink->text());
}

void TFormAbout::LabelLicenzaClick() {
    Dialogs().OpenAddress(QUrl::fromLocalFile(LabelLicenza->text()).toString());
}

void TFormAbout::LabelIndirizzoEmailClick() {
    // Whatever happens, nothing is said: the desktop's mail program takes over.
    SendAutomaticEmail({U(LabelIndirizzoEmail->text())}, U(ProgramNameValue), "", {}, false);
}

void TFormAbout::LabelLinkVerfAggClick() {
    // An event filter sees a click before the label does, so disabling the label is not enough to
    // keep a second click out; this test makes it do nothing while a check is running.
    if (updateCheck_.Running()) {
        return;
    }
    // The link says that it is busy while the window keeps answering.
    LabelLinkVerfAgg->setText(QStringLiteral("Verifica aggiornamenti in corso..."));
    LabelLinkVerfAgg->adjustSize();
    LabelLinkVerfAgg->setEnabled(false);
    LabelLinkVerfAgg->setCursor(Qt::BusyCursor);
    // The day of the running program's own file is handed over as the local side of the
    // comparison. The callback works on this window through the captured pointer, so it may run
    // only while the window exists.
    updateCheck_.Start(this, UpdateArchiveAddress(), LocalFileDay(ExecutablePath()),
                       [this](const TUpdateCheckResult& result) { UpdateCheckEnded(result); });
}

void TFormAbout::UpdateCheckEnded(const TUpdateCheckResult& result) {
    // Undoes the busy state from LabelLinkVerfAggClick before any message appears, so the link can
    // be used again whatever the answer was. The text has to match the one given in the
    // constructor.
    LabelLinkVerfAgg->setText(QStringLiteral("Verifica aggiornamenti "));
    LabelLinkVerfAgg->adjustSize();
    LabelLinkVerfAgg->setEnabled(true);
    LabelLinkVerfAgg->setCursor(Qt::PointingHandCursor);
    // The clipboard is touched in test runs alone; otherwise the user's copied text is left as it
    // is.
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
            // LabelLink holds the download page, which may be unset even though the update check
            // has an address of its own; then the message is all the user gets.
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
    // Both fields have to be set before ShowModal, because FormActivate reads them at the first
    // show and not again.
    window.ProgramNameValue = programName;
    window.VersionValue = version;
    // Centring works before the window is shown because the constructor has already fixed its
    // size.
    CentreOnWorkArea(window, false);
    Dialogs().ShowModal(window);
}

}  // namespace quelvano
