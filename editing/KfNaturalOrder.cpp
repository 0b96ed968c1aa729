#include "editing/KfNaturalOrder.h"

#include <algorithm>
#include <utility>

#include <QString>

#include "framework/objects/Selka2Object.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Negative, zero or positive as a collator in numeric mode would answer:
// digit runs by value (leading zeros ignored), other runs without case
// first and with case only to break a tie.
int NaturalCompare(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    int caseTie = 0;
    while (i < int(a.size()) && j < int(b.size())) {
        if (IsDigit(a.at(i)) && IsDigit(b.at(j))) {
            int ei = i;
            int ej = j;
            while (ei < int(a.size()) && IsDigit(a.at(ei)))
                ++ei;
            while (ej < int(b.size()) && IsDigit(b.at(ej)))
                ++ej;
            int si = i;
            int sj = j;
            while (si + 1 < ei && a.at(si) == QLatin1Char('0'))
                ++si;
            while (sj + 1 < ej && b.at(sj) == QLatin1Char('0'))
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            if (const int c = a.mid(si, ei - si).compare(b.mid(sj, ej - sj)))
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a.at(i);
        const QChar cb = b.at(j);
        if (ca != cb) {
            const QChar la = ca.toLower();
            const QChar lb = cb.toLower();
            if (la != lb)
                return la < lb ? -1 : 1;
            if (!caseTie)
                caseTie = ca.isLower() ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < int(a.size()) || j < int(b.size()))
        return i < int(a.size()) ? 1 : -1;
    return caseTie;
}

} // namespace

bool NaturalNameLess(const Selka::Selka2Object* a, const Selka::Selka2Object* b)
{
    const QString nameA = a ? QString::fromStdString(a->GetName()) : QString();
    const QString nameB = b ? QString::fromStdString(b->GetName()) : QString();
    return NaturalCompare(nameA, nameB) < 0;
}

void SortObjectsByName(std::vector<Selka::Selka2Object*>& objects)
{
    // Stable, and every repeat of an object dropped (not only adjacent ones),
    // so the order does not depend on where equal names started.
    std::vector<Selka::Selka2Object*> unique;
    unique.reserve(objects.size());
    for (Selka::Selka2Object* object : objects) {
        if (std::find(unique.begin(), unique.end(), object) == unique.end())
            unique.push_back(object);
    }
    std::stable_sort(unique.begin(), unique.end(), NaturalNameLess);
    objects = std::move(unique);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
