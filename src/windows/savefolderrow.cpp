/*
 * Shows the save folder held in AppSettings and lets the user change or open it. A choice goes
 * from the menu through the chooser into the settings, whose saveFolderPathChanged signal brings
 * it back to showFolder, so the choice itself touches no label. Opening first makes the folder and
 * then asks the workspace; a failure of either lands in the note. The chooser and the workspace
 * answer through callbacks, which hold a QPointer because the row may be gone by then.
 */
#include "windows/savefolderrow.h"

#include "app/appsettings.h"
#include "platform/workspace.h"
#include "ui/boardicon.h"
#include "ui/buttons.h"
#include "ui/settingskit.h"
#include "ui/theme.h"
#include "windows/folderchooser.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace {

// The menu's label: the folder glyph, the folder's name and a chevron, on no
// bezel; a click opens the menu under it.
class FolderMenuButton : public QWidget
{
public:
    FolderMenuButton(SaveFolderRow &row, QWidget *parent) : QWidget(parent), m_row(row)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        // Focus comes with Tab and not with a click, so a press opens the menu without leaving the
        // focus ring behind.
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override
    {
        const qreal text = QFontMetricsF(font13()).horizontalAdvance(m_row.folderName());
        // Glyph 16, gap 5, name, gap 5, chevron 10: paintEvent places its parts by the same
        // numbers, so both must change together. A name 60.2 wide gives 96.2, rounded up to 97 so
        // that the chevron is not cut.
        return QSize(int(std::ceil(16 + 5 + text + 5 + 10)), 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal mid = height() / 2.0;
        BoardIcon{BoardGlyph::folder, 16, 1.4}.paint(p, QPointF(0, mid - 8), Theme::foreground());
        p.setFont(font13());
        p.setPen(Theme::foreground());
        const QFontMetricsF metrics(font13());
        const QString name = m_row.folderName();
        // drawText wants the baseline, not the top. With the middle at 12, an ascent of 12 and a
        // descent of 4, it lies at 16 and the text fills 4 to 20, centred. The 21 is the glyph and
        // its gap.
        p.drawText(QPointF(21, mid + (metrics.ascent() - metrics.descent()) / 2), name);
        const qreal x = 21 + metrics.horizontalAdvance(name) + 5;
        BoardIcon{BoardGlyph::chevronDown, 10, 2}.paint(p, QPointF(x, mid - 5), Theme::secondary());
        if (hasFocus()) {
            // Reached with Tab: the accent ring around the whole label.
            p.setPen(QPen(Theme::accent(), 1.5));
            p.setBrush(Qt::NoBrush);
            // Inset by half the pen's width, so the stroke stays inside the widget and is not
            // clipped.
            p.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6));
        }
    }

    // The menu opens under the label for a press (a double click's second
    // press, which comes as a double-click event alone, lands on the open
    // menu) and for Space, Return or Down once Tab has reached it.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            openMenu(false);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
        if (plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)) {
            openMenu(true);
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        update();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    // The entries are built at each opening, so the first one carries the folder's name as it is
    // now.
    void openMenu(bool fromKeyboard)
    {
        // From the keyboard, the first entry is picked, as the arrows go on.
        if (fromKeyboard)
            PopupMenu::showUnder(m_row.menuItems(), *this);
        else
            PopupMenu::show(m_row.menuItems(), mapToGlobal(QPoint(0, height() + 2)));
    }

    static QFont font13() { return Theme::font(13); }
    SaveFolderRow &m_row;
};

QString lastComponent(const QString &path)
{
    // A path that ends in a slash has an empty file name: "/" is then shown as itself, while
    // "/data/Pictures" gives "Pictures".
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

SaveFolderRow::SaveFolderRow(AppSettings &settings, Workspace &workspace, QString home, FolderChooser chooser,
                             QWidget *parent)
    : QWidget(parent), m_settings(settings), m_workspace(workspace), m_home(std::move(home)),
      m_chooser(chooser ? std::move(chooser) : dialogChooser())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_menuButton = new FolderMenuButton(*this, this);
    column->addWidget(m_menuButton, 0, Qt::AlignLeft);

    auto *pathRow = new QHBoxLayout;
    pathRow->setContentsMargins(0, 4, 0, 0);
    pathRow->setSpacing(10);
    m_path = makeSettingsLabel({}, 12, Theme::tertiary(), this);
    pathRow->addWidget(m_path, 0, Qt::AlignVCenter);
    m_reveal = new BoardButton(QStringLiteral("Show in the file manager"));
    pathRow->addWidget(m_reveal, 0, Qt::AlignVCenter);
    pathRow->addStretch(1);
    column->addLayout(pathRow);
    connect(m_reveal, &QAbstractButton::clicked, this, &SaveFolderRow::reveal);

    m_note = new Note({}, this);
    m_note->hide();
    column->addWidget(m_note);

    // The signal tells of later changes only, so the first showing is a direct call, made last
    // because it writes to the label and the button created above.
    connect(&m_settings, &AppSettings::saveFolderPathChanged, this, &SaveFolderRow::showFolder);
    showFolder();
}

QString SaveFolderRow::abbreviatedPath(const QString &path, const QString &home)
{
    // The slash keeps out folders that merely begin alike: with the home "/home/me", "/home/me/x"
    // becomes "~/x" but "/home/me2/x" stays whole. The home folder itself also stays as it is,
    // having no slash after it.
    if (!home.isEmpty() && path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

// Calls mkdir on each prefix without asking first whether it exists, and accepts EEXIST where a
// folder is found. A folder that another process makes meanwhile therefore does no harm. The first
// failure ends the walk, and folders made before it stay.
Result<void, QString> SaveFolderRow::makeFolder(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Each missing folder from the top down; one that exists must be a folder.
    qsizetype at = 0;
    // For "/a/b" the search from 1 finds the slash at 2 and gives "/a"; the next search finds
    // none, so `at` is -1, the prefix is the whole path and the loop ends after it.
    while (at >= 0) {
        at = absolute.indexOf(u'/', at + 1);
        const QString prefix = at < 0 ? absolute : absolute.left(at);
        if (prefix.isEmpty())
            continue;
        const QByteArray name = QFile::encodeName(prefix);
        if (::mkdir(name.constData(), 0777) == 0)
            continue;
        // Copied at once, since the stat below may overwrite errno.
        const int error = errno;
        struct stat info{};
        // stat follows links, so a symbolic link to a folder counts as a folder.
        if (error == EEXIST && ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        // EEXIST here means that the name is taken by something other than a reachable folder.
        // "File exists" would mislead, so ENOTDIR's text is given instead.
        return Failure(QString::fromLocal8Bit(std::strerror(error == EEXIST ? ENOTDIR : error)));
    }
    return {};
}

SaveFolderRow::FolderChooser SaveFolderRow::dialogChooser()
{
    return [](QWidget *parent, const QString &folder, std::function<void(std::optional<QString>)> done) {
        (void)openFolderChooser(parent, folder, std::move(done));
    };
}

QString SaveFolderRow::folderName() const
{
    return lastComponent(m_settings.saveFolderPath());
}

QList<PopupMenu::Item> SaveFolderRow::menuItems()
{
    QPointer<SaveFolderRow> self(this);
    return {PopupMenu::Item::action(folderName(), [] {}), PopupMenu::Item::separator(),
            PopupMenu::Item::action(QStringLiteral("Other…"), [self] {
                if (self)
                    self->chooseOther();
            })};
}

void SaveFolderRow::chooseOther()
{
    QPointer<SaveFolderRow> self(this);
    m_chooser(this, m_settings.saveFolderPath(), [self](std::optional<QString> path) {
        // Cancelling gives no path and leaves the settings as they were; an empty path is treated
        // alike.
        if (!self || !path || path->isEmpty())
            return;
        // No bookmarks on this desktop: the path is the folder, and an
        // earlier bookmark goes.
        self->m_settings.setSaveFolderBookmark(std::nullopt);
        // Set after the bookmark is dropped, so that what reacts to the new path does not find the
        // old bookmark beside it.
        self->m_settings.setSaveFolderPath(*path);
    });
}

void SaveFolderRow::reveal()
{
    const QString folder = m_settings.saveFolderPath();
    // The save folder may not exist yet, or may have been deleted; it is made here so that there
    // is something to show.
    const auto made = makeFolder(folder);
    if (!made) {
        setFolderError(QStringLiteral("Could not open this folder: ") + made.error()
                       + QStringLiteral(". Choose it again with Other…"));
        return;
    }
    // Cleared before the request, not after it: a callback that came at once would otherwise have
    // its message wiped.
    setFolderError(std::nullopt);
    // Made, but neither a file manager's service nor the desktop's opener
    // takes it: said under the row instead of nothing happening (unless
    // another folder was chosen meanwhile).
    QPointer<SaveFolderRow> self(this);
    m_workspace.revealInFileManager({folder}, [self, folder](bool shown) {
        if (!self || shown || self->m_settings.saveFolderPath() != folder)
            return;
        self->setFolderError(QStringLiteral("No file manager could open this folder."));
    });
}

void SaveFolderRow::showFolder()
{
    m_path->setText(abbreviatedPath(m_settings.saveFolderPath(), m_home));
    // The button's width follows the folder's name and its size policy is fixed, so the layout has
    // to ask for the size again. The repaint is needed as well, for a new name of the same width.
    m_menuButton->updateGeometry();
    m_menuButton->update();
    // The name is painted by hand, so assistive tools can learn it only from here.
    m_menuButton->setAccessibleName(folderName());
}

// Keeps the stored error and the note in step; no error empties and hides the note.
void SaveFolderRow::setFolderError(const std::optional<QString> &error)
{
    m_folderError = error;
    m_note->setText(error.value_or(QString()));
    m_note->setVisible(error.has_value());
}
