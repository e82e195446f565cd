/*
 * Builds a clickable card and opens one web page from it. The constructor lays out the logo, the
 * texts and the call to action once and gives them object names; _apply_style then styles them
 * through those names. Pointer enter and leave flip _hovered and call _apply_style again, so the
 * look follows that one flag. A left press, Enter or Space, and the press action offered to
 * assistive tools end in open_page.
 */
#include "ui/widgets/library_ad.h"

#include "core/asset_manager.h"
#include "core/language_manager.h"
#include "core/portal_address.h"

#include "ui/theme.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QVBoxLayout>

namespace {

// The object name ties the label to its rule in _apply_style; without it the text would lose its
// size and colour.
QLabel *wordmark(QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("Vorsa"), parent);
    label->setObjectName(QStringLiteral("ad_wordmark"));
    return label;
}

// To assistive tools the card is a button whose press action opens the web page, as a click does.
class LibraryAdAccessible : public QAccessibleWidget {
public:
    explicit LibraryAdAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QStringList actionNames() const override
    {
        // The card's own press comes first; the names the base class adds go back to it in
        // doAction.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action_name) override
    {
        // The cast holds because the factory below creates this interface only when asked for the
        // class name LibraryAd.
        if (action_name == pressAction())
            static_cast<LibraryAd *>(widget())->open_page();
        else
            QAccessibleWidget::doAction(action_name);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *library_ad_accessible(const QString &class_name, QObject *object)
{
    // Qt also asks with the names of an object's base classes, so a subclass would be matched too.
    // Null means this factory has no interface for the object.
    if (class_name == QLatin1String("LibraryAd") && object && object->isWidgetType())
        return new LibraryAdAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

LibraryAd::LibraryAd(QWidget *parent) : QFrame(parent)
{
    // The static's initialiser runs once, with the first card, and later cards skip it. It comes
    // before setAccessibleName, which can already make Qt look up the card's interface and keep
    // it.
    static const bool factory_installed = [] {
        QAccessible::installFactory(library_ad_accessible);
        return true;
    }();
    Q_UNUSED(factory_installed);
    setObjectName(QStringLiteral("library_ad"));
    setFixedHeight(140);
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key and pressed with Enter or Space, like a button.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(i18n::tr(QStringLiteral("a11y.library.ad")));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(40, 25, 40, 25);
    layout->setSpacing(30);

    logo_box = new QFrame(this);
    logo_box->setObjectName(QStringLiteral("ad_logo_box"));
    auto *logo_layout = new QVBoxLayout(logo_box);
    logo_layout->setAlignment(Qt::AlignCenter);
    const std::optional<QString> logo = AssetManager::get_path(QStringLiteral("vorsa.svg"));
    if (logo) {
        // This renderer serves only to check the file and read its proportions; the QSvgWidget
        // loads the file for itself. The height test also keeps the division below from dividing
        // by zero.
        QSvgRenderer renderer(*logo);
        const QSize natural = renderer.defaultSize();
        if (renderer.isValid() && natural.height() > 0) {
            // The logo is 36 px high and as wide as its proportions ask, with the fraction
            // dropped: a 100 x 32 drawing gives 112.5, so 112 px, in a box of 132 x 60.
            const int width = static_cast<int>(36.0 * natural.width() / natural.height());
            auto *svg = new QSvgWidget(*logo, logo_box);
            svg->setObjectName(QStringLiteral("ad_logo"));
            svg->setFixedSize(width, 36);
            logo_layout->setContentsMargins(0, 0, 0, 0);
            logo_layout->addWidget(svg, 0, Qt::AlignCenter);
            logo_box->setFixedSize(width + 20, 60);
        } else {
            // A file that exists but can't be drawn ends here. The box then takes its size from
            // the label and the layout's margins, while a file that isn't found gives a fixed 160
            // x 60 box.
            logo_layout->addWidget(wordmark(logo_box), 0, Qt::AlignCenter);
        }
    } else {
        logo_layout->setContentsMargins(0, 0, 0, 0);
        logo_layout->addWidget(wordmark(logo_box), 0, Qt::AlignCenter);
        logo_box->setFixedSize(160, 60);
    }
    layout->addWidget(logo_box);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(6);
    texts->setAlignment(Qt::AlignVCenter);
    auto *kicker = new QLabel(i18n::tr(QStringLiteral("library.ad_kicker")), this);
    kicker->setObjectName(QStringLiteral("ad_kicker"));
    auto *pitch = new QLabel(i18n::tr(QStringLiteral("library.ad_pitch")), this);
    pitch->setObjectName(QStringLiteral("ad_pitch"));
    pitch->setWordWrap(true); // two lines where the library is narrow, never a wider page
    texts->addWidget(kicker);
    texts->addWidget(pitch);
    layout->addLayout(texts, 1); // the texts take the free width, so the pitch wraps only when short of it
    layout->addStretch();

    lbl_cta = new QLabel(i18n::tr(QStringLiteral("library.ad_cta")), this);
    lbl_cta->setObjectName(QStringLiteral("ad_cta"));
    lbl_cta->setFixedSize(150, 42);
    lbl_cta->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbl_cta);

    _apply_style();
}

void LibraryAd::_apply_style()
{
    // The object name in the selector keeps the border on the card: QLabel is a QFrame too, so a
    // bare QFrame rule would also frame the texts. Only the resting rule has a %1 to fill.
    const QString card = _hovered
                             ? QStringLiteral("QFrame#library_ad { background: #0f0f0f; border-radius: 16px;"
                                              " border: 2px solid qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                              " stop:0 #ec4899, stop:0.5 #8b5cf6, stop:1 #06b6d4); }")
                             : QStringLiteral("QFrame#library_ad { background: #0a0a0a; border-radius: 16px;"
                                              " border: 1px solid %1; }")
                                   .arg(Theme::BORDER);
    const QString cta =
        _hovered ? QStringLiteral("QLabel#ad_cta { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                  " stop:0 #ec4899, stop:1 #8b5cf6); color: white;"
                                  " font-family: \"Outfit\"; font-weight: 700; font-size: 12px;"
                                  " border-radius: 12px; border: none; }")
                 : QStringLiteral("QLabel#ad_cta { background: #18181b; color: white;"
                                  " font-family: \"Outfit\"; font-weight: 600; font-size: 12px;"
                                  " border-radius: 12px; border: 1px solid #3f3f46; }");
    // The keyboard focus draws the accent border, hovered or not.
    const QString focus =
        QStringLiteral("QFrame#library_ad:focus { border: 2px solid %1; }").arg(Theme::ACCENT);
    // Each call replaces the whole sheet, so the rules that don't depend on hovering have to be in
    // it every time. The :focus rule is more specific than the card rule and wins for the border
    // alone; background and corner radius still come from the card rule.
    setStyleSheet(
        card + focus + cta +
        QStringLiteral("QFrame#ad_logo_box { background: rgba(255, 255, 255, 0.02); border-radius: 12px;"
                       " border: none; }"
                       "QSvgWidget#ad_logo { background: transparent; }"
                       "QLabel#ad_wordmark { color: white; font-family: \"Outfit\"; font-weight: 800;"
                       " font-size: 28px; background: transparent; border: none; }"
                       "QLabel#ad_kicker { color: #8b5cf6; font-family: \"Outfit\"; font-weight: 700;"
                       " font-size: 12px; background: transparent; border: none; }"
                       "QLabel#ad_pitch { color: #d4d4d8; font-family: \"Outfit\"; font-weight: 500;"
                       " font-size: 15px; background: transparent; border: none; }"));
}

void LibraryAd::enterEvent(QEnterEvent *event)
{
    // Set before _apply_style, which reads the flag to choose the rules.
    _hovered = true;
    _apply_style();
    QFrame::enterEvent(event);
}

void LibraryAd::leaveEvent(QEvent *event)
{
    _hovered = false;
    _apply_style();
    QFrame::leaveEvent(event);
}

void LibraryAd::mousePressEvent(QMouseEvent *event)
{
    // The page opens on the press, not on the release. Other buttons open nothing, and every press
    // still goes on to the base class.
    if (event->button() == Qt::LeftButton)
        open_page();
    QFrame::mousePressEvent(event);
}

void LibraryAd::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key sends repeated presses; only the first opens the page, or holding Space would
        // open it again and again. The repeats are accepted all the same, so they don't travel on
        // to the parent widget.
        if (!event->isAutoRepeat())
            open_page();
        event->accept();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void LibraryAd::open_page()
{
    // The address is fetched at each call; the card keeps no copy.
    QDesktopServices::openUrl(portal_address::sibling_url());
}
