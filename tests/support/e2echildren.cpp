/*
 * Lets a test run parts of its own program as child processes on a small X session. On the
 * parent's side the fixture starts the session, builds the child's environment from it and waits
 * for the child's first report. On the child's side the X11 platform is opened, a loaded model is
 * built on a platform, and captures are filed into that model's store and published.
 */
#include "support/e2echildren.h"

#include "app/appmodel.h"
#include "export/imageencoder.h"
#include "platform/x11/x11platform.h"
#include "support/coro.h"

#include <QKeyEvent>

namespace testsupport {

std::unique_ptr<XSession> startSmallSession(QString *error)
{
    XSession::Options options;
    options.screen = QSize(1024, 768);
    options.trayHost = false;
    return XSession::start(options, error);
}

QProcessEnvironment childWithoutLeakChecks(const XSession &session, const char *variable, const QByteArray &value)
{
    QProcessEnvironment env = ChildProcess::childEnvironment(session, variable, value);
    // Appended last because the sanitizer lets a later option override an earlier one, while
    // options already set stay in force.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    return env;
}

void KeysWindow::keyPressEvent(QKeyEvent *e)
{
    // Ctrl+C arrives as two presses: the first is dropped here, the second gives "KEY 67 ctrl".
    if (e->key() == Qt::Key_Control || e->key() == Qt::Key_Shift || e->key() == Qt::Key_Alt
        || e->key() == Qt::Key_Meta)
        return;
    QByteArray line = "KEY " + QByteArray::number(e->key());
    if (e->modifiers().testFlag(Qt::ControlModifier))
        line += " ctrl";
    report(line);
}

QUuid fileCapture(AppModel &model, const QColor &color, const CaptureDestination &destination,
                  const QDateTime &taken)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    const CaptureRecord record =
        CaptureRecord::make(QUuid::createUuid(), taken.isNull() ? QDateTime::currentDateTimeUtc() : taken,
                            CaptureMode::area, 64, 48, 1, QStringLiteral("Editor"), CaptureStatus::new_);
    const auto filed = testsupport::waitFor(
        model.store().add(*ImageEncoder::encode(image, ImageFormat::png, 1, 0.9), record, destination, 1800, false));
    // A refused capture leaves before publish, so the tray is told nothing about it.
    if (!filed.ok())
        return {};
    model.publish(*filed);
    return record.id;
}

QList<QUuid> fileSameNamedCaptures(AppModel &model, const QList<QColor> &colors, const QDateTime &taken)
{
    QList<QUuid> ids;
    for (const QColor &color : colors) {
        const QUuid id = fileCapture(model, color, CaptureDestination::batch(false), taken);
        // Ids may not line up with `colors`: if the second of three is refused, ids[1] belongs to
        // the third colour.
        if (!id.isNull())
            ids.append(id);
    }
    return ids;
}

std::unique_ptr<X11Platform> openX11Platform()
{
    auto opened = X11Platform::open({});
    if (!opened.ok()) {
        // ADD_FAILURE, since the ASSERT macros return without a value and cannot be used in this
        // function.
        ADD_FAILURE() << "no X11 platform: " << opened.error().toStdString();
        return nullptr;
    }
    return std::move(opened).value();
}

// m_dir is declared before m_model, so the folder exists before the model is built and outlives
// it.
LoadedModel::LoadedModel(Platform &platform)
    : m_model(std::make_unique<AppModel>(platform, SettingsStore::inMemory(), m_dir.file(QStringLiteral("tobrinel"))))
{
    testsupport::waitFor(m_model->load());
}

// Defined here, where AppModel is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
LoadedModel::~LoadedModel() = default;

void SmallSessionTest::SetUp()
{
    if (!qEnvironmentVariableIsEmpty(m_childVariable))
        GTEST_SKIP() << "the child runs only its own part";
    QString error;
    session = startSmallSession(&error);
    ASSERT_TRUE(session) << error.toStdString();
}

void SmallSessionTest::startChild(ChildProcess &child, const QByteArray &role, const QString &filter,
                                  QByteArray *ready, int ms)
{
    QProcessEnvironment env = childWithoutLeakChecks(*session, m_childVariable, role);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    // A failed assertion leaves just this function, so the calling test runs on unless it checks
    // for a fatal failure.
    ASSERT_TRUE(child.startTestProgram(env, filter));
    QByteArray line;
    ASSERT_TRUE(child.waitForLine("READY", ready ? ready : &line, ms)) << child.output().toStdString();
}

} // namespace testsupport
