/*
 * Draws the welcome screen and keeps it in step with the permission monitor. The constructor
 * builds the widgets once; refresh then turns the monitor's state and the fixed offAgain flag into
 * a WelcomeFace and copies it into the widgets when it differs from the one shown. The face held
 * in m_face also decides which action the second button runs. The badge and the step markers paint
 * from the state that refresh hands them. The badge lies outside the layout, so placeBadge moves
 * it whenever the icon moves or changes size.
 */
#include "windows/welcomeview.h"

#include "ui/boardicon.h"
#include "ui/buttons.h"
#include "ui/statuslabel.h"
#include "ui/theme.h"
#include "windows/appicon.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal iconSize = 64;
constexpr qreal badgeSize = 24;
constexpr qreal ringWidth = 2;
constexpr qreal markerSize = 22;

// The symbols of the badge and the step markers, drawn in `size` points.
void paintCheck(QPainter &p, const QRectF &box, qreal size)
{
    const QPointF topLeft(box.center().x() - size / 2, box.center().y() - size / 2);
    BoardIcon{BoardGlyph::check, size, 2.4}.paint(p, topLeft, Theme::ink());
}

void paintLock(QPainter &p, const QRectF &box, qreal size)
{
    // A padlock on a `size` square: a solid body under a stroked shackle.
    const QRectF square(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    // The shape is laid out on a 16-unit grid, so one unit is 11/16 of a point at the size of 11
    // the badge uses.
    const qreal u = size / 16;
    p.save();
    p.setBrush(Theme::ink());
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(square.left() + 2.5 * u, square.top() + 7 * u, 11 * u, 8.5 * u), 1.6 * u, 1.6 * u);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::ink(), 2 * u, Qt::SolidLine, Qt::FlatCap));
    QPainterPath shackle;
    // The legs end at 7.5 units while the body starts at 7, so the flat line ends overlap the body
    // and leave no gap.
    shackle.moveTo(square.left() + 5 * u, square.top() + 7.5 * u);
    shackle.lineTo(square.left() + 5 * u, square.top() + 4.5 * u);
    // Starts at the arc's left end and sweeps clockwise over the top. The arc's box is centred at
    // 4.5 units, the height where both legs meet it.
    shackle.arcTo(QRectF(square.left() + 5 * u, square.top() + 1.5 * u, 6 * u, 6 * u), 180, -180);
    shackle.lineTo(square.left() + 11 * u, square.top() + 7.5 * u);
    p.drawPath(shackle);
    p.restore();
}

// Makes an empty wrapping label owned by `parent`. Plain text format keeps any markup in a text
// from being interpreted.
QLabel *makeText(const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    // Setting a palette makes the label update, so an unchanged colour is left alone.
    if (palette.color(QPalette::WindowText) == color)
        return;
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

class AppIconView : public QWidget
{
public:
    explicit AppIconView(QWidget *parent) : QWidget(parent) { setFixedSize(int(iconSize), int(iconSize)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The empty source rectangle stands for the whole pixmap, which is asked for at this
        // widget's pixel ratio and scaled into 64 points.
        p.drawPixmap(QRectF(0, 0, iconSize, iconSize), applicationIcon(iconSize, devicePixelRatioF()), QRectF());
    }
};

// The white-at-5 % rounded box behind the steps.
class StepsBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // 5 % of 255 is 12.75, which rounds to an alpha of 13.
        p.setBrush(QColor(255, 255, 255, qRound(255 * 0.05)));
        p.drawPath(continuousRoundedRect(QRectF(rect()), 10));
    }
};

} // namespace

// The badge over the icon's top-trailing corner: a check mark when granted,
// else a padlock, on a filled circle with a ring in the window's colour.
class WelcomeBadge : public QWidget
{
public:
    // The ring's stroke is centred on a circle 2 points outside the badge.
    static constexpr qreal extent = badgeSize + 2 * ringWidth + ringWidth;

    explicit WelcomeBadge(QWidget *parent) : QWidget(parent)
    {
        // The extent is 24 + 4 + 2 = 30 points: the ring's centre line has a radius of 14 and its
        // stroke reaches out to 15.
        setFixedSize(int(std::ceil(extent)), int(std::ceil(extent)));
        // The badge overlaps the icon, and mouse events there go to what lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setGranted(bool granted)
    {
        if (granted == m_granted)
            return;
        m_granted = granted;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(width() / 2.0, height() / 2.0);
        const QRectF badge(c.x() - badgeSize / 2, c.y() - badgeSize / 2, badgeSize, badgeSize);
        p.setPen(QPen(Theme::window(), ringWidth));
        p.setBrush(Qt::NoBrush);
        // The stroke covers radii 13 to 15 and the badge ends at 12, so one point between them
        // stays unpainted.
        p.drawEllipse(badge.adjusted(-ringWidth, -ringWidth, ringWidth, ringWidth));
        p.setPen(Qt::NoPen);
        p.setBrush(m_granted ? Theme::success() : Theme::warning());
        p.drawEllipse(badge);
        if (m_granted)
            paintCheck(p, badge, 11);
        else
            paintLock(p, badge, 11);
    }

private:
    bool m_granted = false;
};

// One numbered step: a 22-point marker whose centre sits at the middle of the
// capital letters of the text's first line, then the wrapping text.
class WelcomeStepRow : public QWidget
{
public:
    WelcomeStepRow(int index, const QString &text, QWidget *parent) : QWidget(parent), m_index(index)
    {
        const QFont font = Theme::font(13);
        const QFontMetricsF metrics(font);
        // The distance from the top of the text line down to the middle of its capital letters.
        const qreal capMiddle = metrics.ascent() - metrics.capHeight() / 2;
        // Whichever centre lies lower wins, and the other part is pushed down to meet it. With an
        // ascent of 13 and a cap height of 10 the capitals' middle is at 8, so the centre is 11,
        // the marker starts at 0 and the text gets a top margin of 3.
        const qreal markerCentre = std::max(markerSize / 2, capMiddle);
        m_markerTop = markerCentre - markerSize / 2;

        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        m_marker = new Marker(this);
        m_marker->setObjectName(QStringLiteral("stepMarker"));
        // The height includes the offset above the circle, because the marker paints its circle at
        // m_markerTop inside itself.
        m_marker->setFixedSize(int(markerSize), int(std::ceil(m_markerTop + markerSize)));
        layout->addWidget(m_marker, 0, Qt::AlignTop);
        m_text = makeText(font, Theme::foreground(), this);
        m_text->setText(text);
        m_text->setObjectName(QStringLiteral("stepText"));
        m_text->setContentsMargins(0, int(std::round(markerCentre - capMiddle)), 0, 0);
        layout->addWidget(m_text, 1, Qt::AlignTop);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }

    // Updates the marker, the text colour and what assistive tools read. The number is one-based,
    // so index 0 is named "1. Open Settings."
    void setStep(WelcomeFace::Step step)
    {
        m_step = step;
        setTextColor(m_text, step == WelcomeFace::Step::done ? Theme::tertiary() : Theme::foreground());
        setAccessibleName(QString::number(m_index + 1) + QStringLiteral(". ") + m_text->text());
        setAccessibleDescription(WelcomeFace::stepAccessibleValue(m_index, step));
        // The marker reads m_step from the row while painting, so it needs a repaint of its own;
        // the label repaints through its palette.
        m_marker->update();
    }

    [[nodiscard]] QLabel *textLabel() const { return m_text; }

private:
    class Marker : public QWidget
    {
    public:
        // The row is also the marker's parent and deletes it, so the plain back pointer needs no
        // ownership.
        explicit Marker(WelcomeStepRow *row) : QWidget(row), m_row(row) {}

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF circle(0, m_row->m_markerTop, markerSize, markerSize);
            const WelcomeFace::Step step = m_row->m_step;
            p.setPen(Qt::NoPen);
            p.setBrush(step == WelcomeFace::Step::done      ? Theme::success()
                       : step == WelcomeFace::Step::current ? Theme::accent()
                                                            : Theme::control());
            p.drawEllipse(circle);
            // The check mark takes the place of the number, hence the early return.
            if (step == WelcomeFace::Step::done) {
                paintCheck(p, circle, 11);
                return;
            }
            p.setFont(Theme::font(12, QFont::DemiBold));
            p.setPen(step == WelcomeFace::Step::current ? QColor(Qt::white) : Theme::secondary());
            p.drawText(circle, Qt::AlignCenter, QString::number(m_row->m_index + 1));
        }

    private:
        WelcomeStepRow *m_row;
    };

    int m_index;
    WelcomeFace::Step m_step = WelcomeFace::Step::plain;
    qreal m_markerTop = 0;
    Marker *m_marker = nullptr;
    QLabel *m_text = nullptr;
};

WelcomeView::WelcomeView(PermissionMonitor &permission, bool offAgain, WelcomeActions actions, QWidget *parent)
    : QWidget(parent), m_permission(&permission), m_offAgain(offAgain), m_actions(std::move(actions))
{
    setFixedSize(contentWidth, contentHeight);
    setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(0);

    m_icon = new AppIconView(this);
    // Lets eventFilter see the icon's moves and size changes, which the badge has to follow.
    m_icon->installEventFilter(this);
    layout->addWidget(m_icon, 0, Qt::AlignLeft);
    layout->addSpacing(14);
    m_title = makeText(Theme::font(20, QFont::DemiBold), Theme::foreground(), this);
    layout->addWidget(m_title);
    layout->addSpacing(6);
    m_subtitle = makeText(Theme::font(13), Theme::secondary(), this);
    layout->addWidget(m_subtitle);
    layout->addSpacing(20);

    auto *box = new StepsBox(this);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *steps = new QVBoxLayout(box);
    steps->setContentsMargins(16, 16, 16, 16);
    steps->setSpacing(12);
    const QStringList texts = WelcomeFace::stepTexts();
    // Row i takes text i here and state i in refresh, so there must be no more texts than the
    // three entries of WelcomeFace::steps.
    for (int i = 0; i < texts.size(); ++i) {
        auto *row = new WelcomeStepRow(i, texts[i], box);
        m_steps.append(row);
        steps->addWidget(row);
    }
    layout->addWidget(box);
    // Takes up the spare height, at least 16 points, and so keeps the status and buttons at the
    // bottom edge.
    layout->addSpacerItem(new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(8);
    m_status = new StatusLabel(this);
    bottom->addWidget(m_status, 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    // Both buttons start without a label; refresh fills in the texts that fit the permission.
    m_first = new ThemeButton(QString(), ThemeButtonStyle{false, false}, this);
    m_second = new ThemeButton(QString(), ThemeButtonStyle{true, false}, this);
    m_second->setDefault(true);
    bottom->addWidget(m_first, 0, Qt::AlignVCenter);
    bottom->addWidget(m_second, 0, Qt::AlignVCenter);
    layout->addLayout(bottom);
    connect(m_first, &QPushButton::clicked, this, &WelcomeView::pressFirst);
    connect(m_second, &QPushButton::clicked, this, &WelcomeView::pressSecond);

    m_badge = new WelcomeBadge(this);
    // The badge overlaps the icon, so it must stay on top of its siblings.
    m_badge->raise();

    connect(&permission, &PermissionMonitor::stateChanged, this, &WelcomeView::refresh);
    refresh(); // m_face starts empty, so this fills every part

    // The icon has its final position only after the layout has run. The badge is then placed
    // directly, since Qt may hold back the icon's move event until the widget is shown.
    layout->activate();
    placeBadge();
}

WelcomeView::~WelcomeView() = default;

QString WelcomeView::titleText() const
{
    return m_title->text();
}

QString WelcomeView::subtitleText() const
{
    return m_subtitle->text();
}

QString WelcomeView::statusText() const
{
    return m_status->text();
}

// Brings the widgets in line with the monitor. If the monitor has been destroyed, m_permission is
// null and the view shows the face for a missing permission.
void WelcomeView::refresh()
{
    // Waiting for a relaunch and on look the same: both are granted.
    const bool granted = m_permission && m_permission->state() != PermissionMonitor::State::off;
    WelcomeFace face = WelcomeFace::make(granted, m_offAgain);
    // Changes between two granted states give an equal face, so they neither touch the widgets nor
    // emit faceChanged.
    if (face == m_face)
        return;
    m_face = std::move(face);
    m_badge->setGranted(granted);
    m_title->setText(m_face.title);
    m_subtitle->setText(m_face.subtitle);
    for (int i = 0; i < m_steps.size(); ++i)
        m_steps[i]->setStep(m_face.steps[size_t(i)]);
    m_status->setText(m_face.status);
    m_status->setColor(granted ? Theme::success() : Theme::warning());
    m_first->setText(m_face.firstButton);
    m_second->setText(m_face.secondButton);
    // The new labels may need another width, so the layout is told to ask for the size hints
    // again.
    m_first->updateGeometry();
    m_second->updateGeometry();
    // Emitted last, so a listener finds the new face and the new texts already in place.
    Q_EMIT faceChanged();
}

void WelcomeView::placeBadge()
{
    // Centred on the icon's top-trailing corner, then 4 points right and up.
    const QRect icon = m_icon->geometry();
    const QPointF centre(icon.left() + iconSize + 4, icon.top() - 4);
    // With the icon at 32, 28 the centre is 100, 24, and the 30-point badge moves to 85, 9.
    m_badge->move(QPoint(int(std::round(centre.x() - m_badge->width() / 2.0)),
                         int(std::round(centre.y() - m_badge->height() / 2.0))));
}

void WelcomeView::pressFirst()
{
    // The action is a copy as well, since closing the window may destroy m_actions while it runs.
    if (const auto action = m_actions.later)
        action();
}

// The choice follows the face on screen at the time of the press, so the same button first opens
// the settings and later relaunches.
void WelcomeView::pressSecond()
{
    // Copied first: either action may close the window and delete this view.
    if (const auto action = m_face.granted ? m_actions.relaunch : m_actions.openSettings)
        action();
}

void WelcomeView::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The Enter key of the number pad carries the keypad modifier, which is therefore ignored.
    // Return with Shift, Ctrl or another modifier goes on to the base class.
    if (isReturn && !(event->modifiers() & ~Qt::KeypadModifier)) {
        m_second->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WelcomeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Automatic background filling is off, so this fill is what gives the view its colour.
    p.fillRect(rect(), Theme::window());
}

bool WelcomeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_icon && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeBadge();
    // The icon's events are only observed; the base class decides whether they go on to the icon.
    return QWidget::eventFilter(watched, event);
}
