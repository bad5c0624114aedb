#include "DateFormat.h"

#include "text/Utf8.h"

#include <QVarLengthArray>

#include <algorithm>

namespace bw {

namespace {

// Digits straight into a buffer: a QString::number per field would allocate five times a date.
char16_t* putNumber(char16_t* out, int value, int width)
{
    char16_t digits[8];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 8);
    for (int i = n; i < width; ++i)
        *out++ = u'0';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

} // namespace

DateFormat::DateFormat(const QString& format, const QLocale& locale)
{
    if (locale.zeroDigit() != QLatin1String("0"))
        return;
    if (!compile(format))
        return;
    bool monthNames = false;
    for (const Field& f : m_fields) {
        if (f.kind == Kind::MonthName && !monthNames) {
            monthNames = true;
            // As QLocale::toString writes MMM: the calendar's short name of the month, which for
            // the system locale comes from the system's.
            for (int month = 1; month <= 12; ++month) {
                m_monthNames[size_t(month - 1)] = locale.monthName(month, QLocale::ShortFormat);
                if (m_monthNames[size_t(month - 1)].isEmpty())
                    return;
            }
        }
        if (f.kind == Kind::AmPm) {
            m_am = m_upperAmPm ? locale.amText().toUpper() : locale.amText().toLower();
            m_pm = m_upperAmPm ? locale.pmText().toUpper() : locale.pmText().toLower();
            if (m_am.isEmpty() || m_pm.isEmpty() || m_am.compare(m_pm, Qt::CaseInsensitive) == 0
                || m_am.front().isDigit() || m_pm.front().isDigit())
                return;
        }
    }
    m_compiled = true;
    qsizetype longestMonth = 0;
    for (const QString& name : m_monthNames)
        longestMonth = qMax(longestMonth, name.size());
    for (const Field& f : m_fields)
        m_longest += f.kind == Kind::Literal ? f.text.size()
            : f.kind == Kind::AmPm           ? qMax(m_am.size(), m_pm.size())
            : f.kind == Kind::MonthName      ? longestMonth
                                             : 4;
    if (monthNames)
        return;
    // Reading needs every number to end where something else begins, and a century.
    m_readable = true;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        if (f.kind == Kind::Year && f.width == 2)
            m_readable = false;
        const bool number = f.kind != Kind::Literal && f.kind != Kind::AmPm;
        if (number && i + 1 < m_fields.size()) {
            const Field& next = m_fields[i + 1];
            if (next.kind != Kind::AmPm && (next.kind != Kind::Literal || next.text.front().isDigit()))
                m_readable = false;
        }
    }
    if (!m_am.isEmpty() && (m_am.startsWith(m_pm) || m_pm.startsWith(m_am)))
        m_readable = false;
}

bool DateFormat::compile(const QString& format)
{
    bool twelveHours = false;
    auto literal = [&](QChar c) {
        if (m_fields.empty() || m_fields.back().kind != Kind::Literal)
            m_fields.push_back({Kind::Literal, 0, QString()});
        m_fields.back().text += c;
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            qsizetype end = i + 1;
            if (end < format.size() && format[end] == QLatin1Char('\'')) {
                literal(c);
                i = end + 1;
                continue;
            }
            while (end < format.size()) {
                if (format[end] == QLatin1Char('\'')) {
                    if (end + 1 < format.size() && format[end + 1] == QLatin1Char('\'')) {
                        literal(c);
                        end += 2;
                        continue;
                    }
                    break;
                }
                literal(format[end]);
                ++end;
            }
            i = end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        const char l = c.toLatin1();
        switch (l) {
        case 'M':
            if (run == 3) {
                m_fields.push_back({Kind::MonthName, 3, QString()});
                break;
            }
            [[fallthrough]];
        case 'd':
        case 'h':
        case 'H':
        case 'm':
        case 's':
            if (run > 2)
                return false;
            m_fields.push_back({l == 'd' ? Kind::Day
                    : l == 'M'           ? Kind::Month
                    : l == 'h'           ? Kind::Hour12
                    : l == 'H'           ? Kind::Hour24
                    : l == 'm'           ? Kind::Minute
                                         : Kind::Second,
                int(run), QString()});
            break;
        case 'y':
            if (run != 2 && run != 4)
                return false;
            m_fields.push_back({Kind::Year, int(run), QString()});
            break;
        case 'A':
        case 'a': {
            if (run > 1)
                return false;
            const bool upper = l == 'A';
            if (i + 1 < format.size() && format[i + 1].toLower() == QLatin1Char('p')) {
                if ((format[i + 1] == QLatin1Char('P')) != upper)
                    return false; // mixed case: a form not covered here
                run = 2;
            }
            m_upperAmPm = upper;
            twelveHours = true;
            m_fields.push_back({Kind::AmPm, 0, QString()});
            break;
        }
        case 'z':
        case 't':
            return false;
        default:
            for (qsizetype k = 0; k < run; ++k)
                literal(c);
        }
        i += run;
    }
    // Without an AM/PM field, h counts 24 hours, as QLocale reads it.
    if (!twelveHours) {
        for (Field& f : m_fields) {
            if (f.kind == Kind::Hour12)
                f.kind = Kind::Hour24;
        }
    }
    return true;
}

bool DateFormat::append(QString& out, QDate date, QTime time) const
{
    if (!m_compiled)
        return false;
    for (const Field& f : m_fields) {
        if ((f.kind == Kind::Day || f.kind == Kind::Month || f.kind == Kind::MonthName || f.kind == Kind::Year)
            && !date.isValid())
            return false;
        if (f.kind >= Kind::Hour12 && !time.isValid())
            return false;
    }
    // One calendar conversion for the three fields, not one each.
    DateFields fields;
    date.getDate(&fields.year, &fields.month, &fields.day);
    if (time.isValid()) {
        fields.hour = time.hour();
        fields.minute = time.minute();
        fields.second = time.second();
    }
    return append(out, fields);
}

qsizetype DateFormat::write(char16_t* buffer, const DateFields& fields) const
{
    const int year = fields.year;
    for (const Field& f : m_fields)
        if (f.kind == Kind::Year && (year < 1000 || year > 9999))
            return -1;
    char16_t* p = buffer;
    auto put = [&p](const QString& text) {
        std::copy(text.utf16(), text.utf16() + text.size(), p);
        p += text.size();
    };
    const int hour = fields.hour;
    for (const Field& f : m_fields) {
        switch (f.kind) {
        case Kind::Literal:
            put(f.text);
            break;
        case Kind::Day:
            p = putNumber(p, fields.day, f.width);
            break;
        case Kind::Month:
            p = putNumber(p, fields.month, f.width);
            break;
        case Kind::MonthName:
            put(m_monthNames[size_t(fields.month - 1)]);
            break;
        case Kind::Year:
            p = putNumber(p, f.width == 2 ? year % 100 : year, f.width);
            break;
        case Kind::Hour12:
            p = putNumber(p, hour % 12 == 0 ? 12 : hour % 12, f.width);
            break;
        case Kind::Hour24:
            p = putNumber(p, hour, f.width);
            break;
        case Kind::Minute:
            p = putNumber(p, fields.minute, f.width);
            break;
        case Kind::Second:
            p = putNumber(p, fields.second, f.width);
            break;
        case Kind::AmPm:
            put(hour < 12 ? m_am : m_pm);
            break;
        }
    }
    return p - buffer;
}

template <class Put> bool DateFormat::writeThen(const DateFields& fields, Put put) const
{
    if (!m_compiled)
        return false;
    // The whole text goes into one buffer and then into its place at once: a fill writes 100,000.
    QVarLengthArray<char16_t, 64> buffer(m_longest);
    const qsizetype size = write(buffer.data(), fields);
    if (size < 0)
        return false;
    put(QStringView(buffer.data(), size));
    return true;
}

bool DateFormat::append(QString& out, const DateFields& fields) const
{
    return writeThen(fields, [&](QStringView text) { out.append(text); });
}

bool DateFormat::append(QByteArray& utf8, const DateFields& fields) const
{
    return writeThen(fields, [&](QStringView text) { utf8::append(utf8, text); });
}

bool DateFormat::readNumber(QStringView text, qsizetype& pos, int width, int& value)
{
    const int most = width == 1 ? 2 : width;
    const int least = width == 1 ? 1 : width;
    int digits = 0;
    value = 0;
    while (digits < most && pos < text.size() && text[pos] >= QLatin1Char('0') && text[pos] <= QLatin1Char('9')) {
        value = value * 10 + (text[pos].unicode() - '0');
        ++pos;
        ++digits;
    }
    // A third digit would be read differently by QLocale: leave such texts to it.
    if (pos < text.size() && text[pos] >= QLatin1Char('0') && text[pos] <= QLatin1Char('9'))
        return false;
    return digits >= least;
}

bool DateFormat::read(QStringView text, QDate& date, QTime& time) const
{
    if (!m_readable)
        return false;
    int year = date.year(), month = date.month(), day = date.day();
    int hour = time.isValid() ? time.hour() : 0, minute = time.isValid() ? time.minute() : 0;
    int second = time.isValid() ? time.second() : 0;
    bool hasDate = false, hasTime = false, twelve = false, pm = false;
    qsizetype pos = 0;
    for (const Field& f : m_fields) {
        int value = 0;
        switch (f.kind) {
        case Kind::Literal:
            if (!text.mid(pos).startsWith(f.text))
                return false;
            pos += f.text.size();
            continue;
        case Kind::AmPm:
            if (text.mid(pos).startsWith(m_am))
                pos += m_am.size();
            else if (text.mid(pos).startsWith(m_pm)) {
                pos += m_pm.size();
                pm = true;
            } else
                return false;
            continue;
        default:
            if (!readNumber(text, pos, f.width, value))
                return false;
        }
        switch (f.kind) {
        case Kind::Day:
            day = value;
            hasDate = true;
            break;
        case Kind::Month:
            month = value;
            hasDate = true;
            break;
        case Kind::Year:
            year = value;
            hasDate = true;
            break;
        case Kind::Hour12:
            if (value < 1 || value > 12)
                return false;
            hour = value;
            twelve = true;
            hasTime = true;
            break;
        case Kind::Hour24:
            hour = value;
            hasTime = true;
            break;
        case Kind::Minute:
            minute = value;
            hasTime = true;
            break;
        case Kind::Second:
            second = value;
            hasTime = true;
            break;
        default:
            break;
        }
    }
    if (pos != text.size())
        return false;
    if (twelve)
        hour = hour % 12 + (pm ? 12 : 0);
    if (hasDate) {
        const QDate d(year, month, day);
        if (!d.isValid())
            return false;
        date = d;
    }
    if (hasTime) {
        const QTime t(hour, minute, second);
        if (!t.isValid())
            return false;
        time = t;
    }
    return true;
}

} // namespace bw
