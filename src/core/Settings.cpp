/*
 * Converts stored setting strings to booleans and integers and back, and wraps a SettingsStore so
 * that every read and write goes under the application name SettingsApp. The typed readers ask the
 * store first and fall back to the key's default only when nothing is stored, so a stored but
 * unreadable value gives 0 or False, not the default. Every write goes through SaveSetting, which
 * traces it before storing it.
 */
#include "Settings.h"

#include <cmath>
#include <limits>

namespace sayo {

// Words are checked before numbers, so "true" in any case and with surrounding spaces is true. Any
// other text is true only when it parses as a finite nonzero number: "-1" and "0.5" are true,
// while "0" and "abc" are false.
bool settingToBool(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    return ok && std::isfinite(number) && number != 0.0;
}

int settingToInt(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Whole numbers are tried first, so "-1" comes back exact. "True" gives -1, but "False" falls
    // through to the number parse, fails and gives 0.
    const int whole = t.toInt(&ok);
    if (ok)
        return whole;
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return -1;
    const double number = t.toDouble(&ok);
    // Non-finite or out-of-range numbers give 0, not a clamped value. In range, "2.5" rounds to 2
    // and "3.5" to 4.
    if (!ok || !std::isfinite(number) || number > std::numeric_limits<int>::max()
        || number < std::numeric_limits<int>::min())
        return 0;
    // Fractions round half to even, as Basic-style conversions do.
    return static_cast<int>(std::nearbyint(number));
}

QString boolToSetting(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString Settings::GetSetting(const QString& section, const QString& key, const QString& def) const
{
    // value_or lets a stored empty string win over def; only a key that is absent gives the
    // default.
    return m_store.value(SettingsApp, section, key).value_or(def);
}

void Settings::SaveSetting(const QString& section, const QString& key, const QString& value)
{
    m_trace(QStringLiteral("setting %1 %2 %3").arg(section, key, Trace::quote(value)));
    m_store.setValue(SettingsApp, section, key, value); // a lost write is silent by design
}

QString Settings::text(const TextKey& k) const
{
    return GetSetting(QLatin1String(k.section), QLatin1String(k.key), QString::fromLatin1(k.def));
}

int Settings::integer(const QString& section, const QString& key, int def) const
{
    // An absent key returns def as it is; only a stored string goes through settingToInt.
    const auto stored = m_store.value(SettingsApp, section, key);
    return stored ? settingToInt(*stored) : def;
}

bool Settings::boolean(const QString& section, const QString& key, bool def) const
{
    const auto stored = m_store.value(SettingsApp, section, key);
    return stored ? settingToBool(*stored) : def;
}

int Settings::integer(const IntKey& k) const
{
    return integer(QLatin1String(k.section), QLatin1String(k.key), k.def);
}

bool Settings::boolean(const BoolKey& k) const
{
    return boolean(QLatin1String(k.section), QLatin1String(k.key), k.def);
}

void Settings::save(const IntKey& k, int value)
{
    // QString::number writes plain decimal, which settingToInt reads back through its whole-number
    // path.
    SaveSetting(QLatin1String(k.section), QLatin1String(k.key), QString::number(value));
}

void Settings::save(const BoolKey& k, bool value)
{
    SaveSetting(QLatin1String(k.section), QLatin1String(k.key), boolToSetting(value));
}

void Settings::save(const TextKey& k, const QString& value)
{
    SaveSetting(QLatin1String(k.section), QLatin1String(k.key), value);
}

} // namespace sayo
