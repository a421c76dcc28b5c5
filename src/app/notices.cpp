#include "app/notices.h"

Notices &Notices::instance()
{
    // Lives as long as the process; QObjects of other lifetimes connect to it.
    static Notices notices;
    return notices;
}

void Notices::post(const QString &name)
{
    emit posted(name);
    if (name == captureVisibility)
        emit captureVisibilityPosted();
}
