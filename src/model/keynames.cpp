/*
 * Holds the process's one key namer and one layout notifier, each in a function-local static made
 * on first use, and decides which codes the namer is asked about. Setting a namer emits nothing;
 * views hear of a change only through layoutChanged().
 */
#include "model/keynames.h"

#include <QSet>

namespace KeyNames {

namespace {

Namer &namerSlot()
{
    static Namer namer;
    return namer;
}

} // namespace

void setNamer(Namer namer)
{
    namerSlot() = std::move(namer);
}

const Namer &namer()
{
    // This refers to the slot itself, so a later setNamer() changes what a kept reference calls.
    return namerSlot();
}

bool namedByLayout(quint32 code)
{
    static const QSet<quint32> keys{
        // Letters
        0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6,
        // Digits
        29, 18, 19, 20, 21, 23, 22, 26, 28, 25,
        // Punctuation, and the ISO key left of Z
        27, 24, 33, 30, 41, 39, 43, 47, 44, 42, 50, 10};
    return keys.contains(code);
}

Notifier &notifier()
{
    static Notifier n;
    return n;
}

void layoutChanged()
{
    emit notifier().changed();
}

} // namespace KeyNames
