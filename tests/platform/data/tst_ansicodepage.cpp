#include <gtest/gtest.h>

#include "data/ansicodepage.h"

using data::AnsiCodePage;

TEST(AnsiCodePage, ConvertsThroughGbkByDefault)
{
    EXPECT_EQ(AnsiCodePage::name(), QStringLiteral("GBK"));
    const QString text = QStringLiteral("华宝添益 ABC 123");
    const QByteArray narrow = AnsiCodePage::fromUnicode(text);
    EXPECT_EQ(narrow.left(2), QByteArray("\xBB\xAA"));   // 华 in GBK
    EXPECT_EQ(narrow.size(), 8 + 8);   // two bytes a Chinese character
    EXPECT_EQ(AnsiCodePage::toUnicode(narrow), text);
    EXPECT_TRUE(AnsiCodePage::fromUnicode(QString()).isEmpty());
}

TEST(AnsiCodePage, UnmappableCharactersBecomeQuestionMarks)
{
    // An emoji has no GBK form; the text around it survives.
    EXPECT_EQ(AnsiCodePage::fromUnicode(QStringLiteral("a😀b")), QByteArray("a?b"));
    // A lone lead byte and a byte no GBK sequence starts with.
    EXPECT_EQ(AnsiCodePage::toUnicode(QByteArray("x\xFFy")), QStringLiteral("x?y"));
    EXPECT_EQ(AnsiCodePage::toUnicode(QByteArray("ab\xBB")), QStringLiteral("ab?"));
}

TEST(AnsiCodePage, NameIsASetting)
{
    AnsiCodePage::setName(QStringLiteral("ISO-8859-1"));
    EXPECT_EQ(AnsiCodePage::fromUnicode(QStringLiteral("é华")), QByteArray("\xE9?"));
    AnsiCodePage::setName(QStringLiteral("GBK"));
}
