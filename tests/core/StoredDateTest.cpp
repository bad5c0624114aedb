#include "store/StoredDate.h"
#include "AppError.h"
#include "text/DateText.h"

#include <gtest/gtest.h>

using namespace bw;

TEST(StoredDate, ReadsTheStoredForms)
{
    struct Case {
        const char* stored;
        QDateTime expected; // invalid: error 13
    } cases[] = {
        {"2000-01-17 15:04:05", QDateTime(QDate(2000, 1, 17), QTime(15, 4, 5))},
        {"2000-01-17 00:00:00", QDateTime(QDate(2000, 1, 17), QTime(0, 0))},
        {"2000-01-17", QDateTime(QDate(2000, 1, 17), QTime(0, 0))},
        {"1999-12-31 23:59:59", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))},
        {"2000-02-30 00:00:00", QDateTime()},
        {"2000-01-17 24:00:00", QDateTime()},
        {"2000-01-17 15:04", QDateTime()},
        {"abcd-01-17", QDateTime()},
        {"-200-01-17", QDateTime()},
        {"2000-01-17T15:04:05", QDateTime()},
        {"2000/01/17", QDateTime()},
        {"", QDateTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        if (c.expected.isValid()) {
            EXPECT_EQ(fromStoredDate(QString(c.stored)), c.expected);
            continue;
        }
        try {
            fromStoredDate(QString(c.stored));
            ADD_FAILURE() << c.stored << " was read as a date";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number, ErrorNumber::TypeMismatch);
        }
    }
    EXPECT_FALSE(fromStoredDate(QVariant()).isValid());
}

TEST(StoredDate, WritesTheStoredForm)
{
    EXPECT_EQ(toStoredDate(QDateTime(QDate(2000, 1, 7), QTime(5, 4, 3))), "2000-01-07 05:04:03");
    EXPECT_EQ(toStoredDate(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))), "2025-12-31 23:59:59");
    EXPECT_EQ(toStoredDate(QDateTime(QDate(1999, 1, 1), QTime(0, 0))), "1999-01-01 00:00:00");
    EXPECT_EQ(toStoredDate(QDateTime()), QString());
}

TEST(StoredDate, ShowsTheStoredTextAsTheListDoes)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    for (const char* stored :
        {"2000-01-17 15:04:05", "2000-01-17 00:00:00", "2000-01-17", "1999-12-31 00:00:01", "2010-06-05 12:00:00"}) {
        for (const QLocale& l : {us, de}) {
            EXPECT_EQ(storedDateText(QString(stored), l), generalDateText(fromStoredDate(QString(stored)), l))
                << stored << " " << l.name().toStdString();
            QString appended = "x";
            appendStoredDateText(appended, QByteArrayView(stored), l);
            EXPECT_EQ(appended, "x" + storedDateText(QString(stored), l)) << "a fill's direct read";
        }
    }
    EXPECT_EQ(storedDateText(QString("2000-01-17 15:04:05"), us), "1/17/2000 3:04:05 PM");
    EXPECT_EQ(storedDateText(QVariant(), us), QString());
    EXPECT_THROW(storedDateText(QString("2000-13-01"), us), AppError);
    // Anything but the stored form is judged by storedDateText: the same text, or the same error
    // with nothing appended.
    for (const QByteArray& other :
        {QByteArray(), QByteArray("2000-13-01"), QByteArray("2000-02-30 00:00:00"), QByteArray("2000-01-17 24:00:00"),
            QByteArray("2000-01-17T15:04:05"), QByteArray("0999-01-17"), QByteArray("2000-01-\xd9\xa7")}) {
        SCOPED_TRACE(other.toStdString());
        QString appended = "x";
        try {
            const QString expected = "x" + storedDateText(QString::fromUtf8(other), us);
            appendStoredDateText(appended, QByteArrayView(other), us);
            EXPECT_EQ(appended, expected);
        } catch (const AppError&) {
            EXPECT_THROW(appendStoredDateText(appended, QByteArrayView(other), us), AppError);
            EXPECT_EQ(appended, "x");
        }
    }
    QString appended = "x";
    appendStoredDateText(appended, std::nullopt, us);
    EXPECT_EQ(appended, "x") << "a NULL date shows nothing";
}
