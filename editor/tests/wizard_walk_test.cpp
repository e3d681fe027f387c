// The new-document wizard's question walk: Next, Back, Cancel and the automatic steps, over
// SETTINGS.INI texts, without a window.
#include "editor/form/wizard_walk.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/tests/support/scripted_ui.h"

namespace {

using TCall = TScriptedUi::TCallKind;

// One line of the walk's state: "q=<number> <question> [<answers>] <Next caption> back=<0|1>
// files=<name@number ...> <result>".
std::string Describe(const TWizardWalk& walk) {
    // The number and the question text are read separately because they can disagree: after the
    // last answer the number is one past the list while the text is still that of the last
    // question.
    std::string text = "q=" + std::to_string(walk.CurrentQuestion()) + " " + walk.QuestionText();
    text += " [";
    const std::vector<std::string> answers = walk.AnswerTexts();
    for (size_t i = 0; i < answers.size(); ++i) {
        text += (i == 0 ? "" : "|") + answers[i];
    }
    text += "] ";
    text += walk.NextCaption();
    text += walk.PrevEnabled() ? " back=1" : " back=0";
    text += " files=";
    for (size_t i = 0; i < walk.ResultFiles().size(); ++i) {
        const TWizardWalk::TResultFile& file = walk.ResultFiles()[i];
        // The number after "@" is what Back relies on in the table. Picking an answer in question
        // 1 gives "a.tlv@2", since the walk has already moved on, while a question passed
        // automatically tags its files with its own number, as in "x.tlv@1".
        text += (i == 0 ? "" : " ") + file.name + "@" + std::to_string(file.question);
    }
    switch (walk.Result()) {
        case TWizardResult::None:
            return text;
        case TWizardResult::Ok:
            return text + " Ok";
        case TWizardResult::Cancel:
            return text + " Cancel";
        case TWizardResult::Ignore:
            return text + " Ignore";
    }
    // Reached for a value that is none of the four enumerators above. The line then has no suffix,
    // just as for None.
    return text;
}

// The dialog's part: throws when it is to show the question with this text.
struct TThrowingView : TWizardWalk::IView {
    std::string failAt;
    std::vector<std::string> shown;
    void ShowQuestion(const std::string& question, const std::vector<std::string>&) override {
        // An empty failAt disables the throw, so a question with empty text can't trigger it. The
        // throw comes before the push_back below, so a question that fails is missing from shown.
        if (!failAt.empty() && question == failAt) {
            throw std::runtime_error("Список ответов не заполнен");
        }
        shown.push_back(question);
    }
};

struct TStep {
    // "show", "next <index>" (-1: nothing selected), "back", "close".
    std::string action;
    // The answer of the message box the step shows, if it shows one.
    std::optional<TDialogResult> answer;
    // Compared as a whole with what Describe returns, so a change to that format, spaces included,
    // means changing the rows too.
    std::string state;
    // Message box texts and "beep" for error beeps, in order.
    std::vector<std::string> messages = {};
};

// One scripted walk. The steps run in order on a single TWizardWalk, so each expected state builds
// on the steps before it.
struct TWalkRow {
    const char* name;
    std::string ini;
    std::vector<TStep> steps;
    std::string failAt = "";  // the question whose showing throws
};

// GoogleTest finds this overload by the argument's type and uses it when it prints the parameter,
// which would otherwise appear as a dump of raw bytes. It has to stay in the same namespace as
// TWalkRow.
void PrintTo(const TWalkRow& row, std::ostream* out) {
    *out << row.name;
}

// Two answers are the least that make the walk stop and wait for the user. The second has an empty
// value, so choosing it adds no files.
const std::string kChoose = "[Q1]\nQUESTION=Что выбрать?\nПервое=a.tlv, b.tlv\nВторое=\n";
const std::string kNotSelected = "Элемент не выбран!";
const std::string kAbort = "Вы действительно хотите прервать работу конструктора?";

std::vector<TWalkRow> WalkRows() {
    // The caption is left out because it depends on the list: "Ok" when Q1 is the last field,
    // "Далее" when more fields follow, even empty ones.
    const std::string q1 = "q=1 Что выбрать? [Первое|Второе] ";
    // State after Q1 as the sole question is answered: the number goes from 1 to 2, but nothing
    // new is loaded, so the text and answers stay.
    const std::string ended = "q=2 Что выбрать? [Первое|Второе] ";
    // Five fields: Q1, Q2 and Q3 wait for an answer, while One (a single answer) and Empty (none)
    // are passed automatically, so the walk goes 1, 4, 5. The spaces around One and in its file
    // list, and the empty items there, check trimming and skipping: the result is x.tlv and y.tlv.
    const std::string longWalk = "[WIZARD]\nQUESTION=Q1, One ,Empty,Q2,Q3\n" + kChoose +
                                 "[One]\nQUESTION=Один ответ\nЕдинственный= x.tlv , , y.tlv,\n"
                                 "[Empty]\nQUESTION=Без ответов\n"
                                 "[Q2]\nQUESTION=Куда?\nНалево=l.tlv\nНаправо=r.tlv\n"
                                 "[Q3]\nQUESTION=Последний\nДа=z.tlv\nНет=\n";
    // Back drops the names whose number is above the question it returns to: from 5 to 4 it
    // removes r.tlv@5 and keeps the names at 2, and from 4 to 1 it removes those as well. In the
    // repeated-key row the first QUESTION key, in either letter case, is the question's text and a
    // later one counts as an answer. There "next 1" yields b.tlv, so files are found by the
    // answer's position, not by its key, which is the same for both.
    return {
        {"FirstAnswerLoadsItsFilesInOrder",
         "[WIZARD]\nQUESTION=Q1\n" + kChoose,
         {{"show", {}, q1 + "Ok back=0 files="},
          {"next 0", {}, ended + "Ok back=0 files=a.tlv@2 b.tlv@2 Ok"}}},
        {"AnswerNamingNoFiles",
         "[WIZARD]\nQUESTION=Q1\n" + kChoose,
         {{"show", {}, q1 + "Ok back=0 files="}, {"next 1", {}, ended + "Ok back=0 files= Ok"}}},
        {"NothingSelectedAmongTwo",
         "[WIZARD]\nQUESTION=Q1\n" + kChoose,
         {{"show", {}, q1 + "Ok back=0 files="},
          {"next -1", TDialogResult::Ok, q1 + "Ok back=0 files=", {"beep", kNotSelected}},
          {"next 5", TDialogResult::Ok, q1 + "Ok back=0 files=", {"beep", kNotSelected}},
          {"next 0", {}, ended + "Ok back=0 files=a.tlv@2 b.tlv@2 Ok"}}},
        {"CancelAnsweredNoStaysThenYesCancels",
         "[WIZARD]\nQUESTION=Q1\n" + kChoose,
         {{"show", {}, q1 + "Ok back=0 files="},
          {"close", TDialogResult::No, q1 + "Ok back=0 files=", {kAbort}},
          {"close", TDialogResult::Yes, q1 + "Ok back=0 files= Cancel", {kAbort}}}},
        {"CloseBeforeTheFirstQuestionIgnoresWithoutAsking",
         "[WIZARD]\nQUESTION=Q1\n" + kChoose,
         {{"close", {}, "q=0  [] Далее back=0 files= Ignore"}}},
        {"NoWizardSection",
         "[General]\nComPort=1\n",
         {{"show", {}, "q=0  [] Далее back=0 files= Ignore"}}},
        {"EmptyQuestionListIsNoQuestion",
         "[WIZARD]\nQUESTION=\n[]\nQUESTION=Пусто\nА=a\nБ=b\n",
         {{"show", {}, "q=0  [] Далее back=0 files= Ignore"}}},
        {"MissingSectionIsPassed",
         "[WIZARD]\nQUESTION=Nowhere,Q1\n" + kChoose,
         {{"show", {}, "q=2 Что выбрать? [Первое|Второе] Ok back=0 files="}}},
        {"EmptyFieldsCountAsQuestions",
         "[WIZARD]\nQUESTION=Q1,,\n" + kChoose,
         {{"show", {}, q1 + "Далее back=0 files="},
          {"next 0", {}, "q=4  [] Ok back=0 files=a.tlv@2 b.tlv@2 Ok"}}},
        {"OnlyAutomaticQuestionsEndAtOnce",
         "[WIZARD]\nquestion=one,empty\n[ONE]\nQuestion=Один\nДа=x.tlv\n[Empty]\n",
         {{"show", {}, "q=3  [] Ok back=0 files=x.tlv@1 Ok"}}},
        {"RepeatedAnswerKeysStayAnswers",
         "[WIZARD]\nQUESTION=Q1\n[Q1]\nВариант=a.tlv\nquestion=Какой?\nВариант=b.tlv\n"
         "QUESTION=второй вопрос\n",
         {{"show", {}, "q=1 Какой? [Вариант|Вариант|QUESTION] Ok back=0 files="},
          {"next 1", {}, "q=2 Какой? [Вариант|Вариант|QUESTION] Ok back=0 files=b.tlv@2 Ok"}}},
        {"BackPassesAutomaticQuestionsAndRemovesTheirNames",
         longWalk,
         {{"show", {}, q1 + "Далее back=0 files="},
          {"back", {}, q1 + "Далее back=0 files="},
          {"next 0",
           {},
           "q=4 Куда? [Налево|Направо] Далее back=1 files=a.tlv@2 b.tlv@2 x.tlv@2 y.tlv@2"},
          {"next 1",
           {},
           "q=5 Последний [Да|Нет] Ok back=1 files=a.tlv@2 b.tlv@2 x.tlv@2 y.tlv@2 r.tlv@5"},
          {"back",
           {},
           "q=4 Куда? [Налево|Направо] Далее back=1 files=a.tlv@2 b.tlv@2 x.tlv@2 y.tlv@2"},
          {"back", {}, q1 + "Далее back=0 files="},
          {"back", {}, q1 + "Далее back=0 files="},
          {"next 1", {}, "q=4 Куда? [Налево|Направо] Далее back=1 files=x.tlv@2 y.tlv@2"},
          {"next 0", {}, "q=5 Последний [Да|Нет] Ok back=1 files=x.tlv@2 y.tlv@2 l.tlv@5"},
          {"next 0",
           {},
           "q=6 Последний [Да|Нет] Ok back=1 files=x.tlv@2 y.tlv@2 l.tlv@5 z.tlv@6 Ok"}}},
        {"ExceptionWhileShowingEndsWithIgnore",
         longWalk,
         {{"show", {}, q1 + "Далее back=0 files="},
          {"next 0",
           TDialogResult::Ok,
           "q=0 Куда? [Налево|Направо] Далее back=0 files=a.tlv@2 b.tlv@2 x.tlv@2 y.tlv@2 Ignore",
           {"Список ответов не заполнен"}},
          {"close",
           {},
           "q=0 Куда? [Налево|Направо] Далее back=0 files=a.tlv@2 b.tlv@2 x.tlv@2 y.tlv@2 Ignore"}},
         "Куда?"},
    };
}

class WizardWalk : public ::testing::TestWithParam<TWalkRow> {};

// Plays one row against a fresh walk. The view is attached before the first step, since FormShow
// may already show a question.
TEST_P(WizardWalk, StateAfterEachStep) {
    const TWalkRow& row = GetParam();
    TMemIniFile settings;
    settings.LoadFromBytes(row.ini);
    TScriptedUi ui;
    TWizardWalk walk(settings, ui);
    TThrowingView view;
    view.failAt = row.failAt;
    walk.SetView(&view);
    for (size_t i = 0; i < row.steps.size(); ++i) {
        const TStep& step = row.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + ": " + step.action);
        if (step.answer) {
            // Queued before the action because the message box opens and is answered inside the
            // call made below.
            ui.AnswerMessage(*step.answer);
        }
        // The list of calls keeps growing over the whole row, so this mark separates the calls of
        // this step from earlier ones.
        const size_t before = ui.Calls().size();
        if (step.action == "show") {
            walk.FormShow();
        } else if (step.action == "back") {
            walk.Back();
        } else if (step.action == "close") {
            const bool closes = walk.CloseQuery();
            // The window may close exactly when the walk has a final result: answering No leaves
            // both false, answering Yes makes both true.
            EXPECT_EQ(walk.Finished(), closes);
        } else {
            // Any other action is taken as "next <index>". The prefix with its space is 5
            // characters long, so "next -1" passes -1.
            walk.Next(std::stoi(step.action.substr(5)));
        }
        EXPECT_EQ(step.state, Describe(walk));
        std::vector<std::string> messages;
        for (size_t c = before; c < ui.Calls().size(); ++c) {
            const TScriptedUi::TCall& call = ui.Calls()[c];
            // Calls other than beeps contribute their text, so an unexpected one makes the
            // comparison below fail instead of going unnoticed.
            messages.push_back(call.kind == TCall::Beep ? "beep" : call.text);
        }
        EXPECT_EQ(step.messages, messages);
        // A leftover answer means the expected message box never appeared. It would also be
        // consumed by a later step.
        EXPECT_EQ(0u, ui.UnusedAnswers());
    }
}

// The row's name becomes part of the test's name, so it must be unique in the table and consist of
// ASCII letters and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Table, WizardWalk, ::testing::ValuesIn(WalkRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Plain TEST cases don't use the parameter fixture of the same name. The table's tests are
// reported under "Table/WizardWalk", these under "WizardWalk".
TEST(WizardWalk, ShowsEachQuestionOnceWithItsAnswersUnselected) {
    TMemIniFile settings;
    settings.LoadFromBytes("[WIZARD]\nQUESTION=Q1\n" + kChoose);
    TScriptedUi ui;
    TWizardWalk walk(settings, ui);
    TThrowingView view;
    walk.SetView(&view);
    walk.FormShow();
    EXPECT_EQ(std::vector<std::string>{"Что выбрать?"}, view.shown);
    EXPECT_EQ(1, walk.QuestionCount());
}

// The question list is empty here, so this also checks that the location is read when there is
// nothing to ask. The lower-case section and key names and the space before "=" must not matter.
TEST(WizardWalk, LocationIsTrimmedAndRead) {
    TMemIniFile settings;
    settings.LoadFromBytes("[wizard]\nlocation =  parts\\new \nQUESTION=\n");
    TScriptedUi ui;
    TWizardWalk walk(settings, ui);
    walk.FormShow();
    EXPECT_EQ("parts\\new", walk.Location());
}

// A long run of questions that are passed automatically, on a thread with a small stack: the
// automatic steps must not nest.
TEST(WizardWalk, ManyAutomaticQuestionsRunInConstantStack) {
    constexpr int kQuestions = 100000;
    std::string list = "Q1";
    for (int i = 0; i < kQuestions; ++i) {
        // Even steps add a question with one answer, odd ones an empty field, so both kinds of
        // automatic passing are covered, 50000 times each.
        list += i % 2 == 0 ? ",One" : ",";
    }
    TMemIniFile settings;
    settings.LoadFromBytes("[WIZARD]\nQUESTION=" + list + "\n" + kChoose +
                           "[One]\nQUESTION=Один\nДа=x.tlv\n");
    TScriptedUi ui;
    TWizardWalk walk(settings, ui);
    // Stops at Q1, which has two answers. The long run therefore starts in the Next call on the
    // small stack, not here.
    walk.FormShow();
    ASSERT_EQ(1, walk.CurrentQuestion());
    struct TRun {
        TWizardWalk* walk;
    } run{&walk};
    pthread_attr_t attributes;
    ASSERT_EQ(0, pthread_attr_init(&attributes));
    // 512 KiB shared by 100000 steps is about 5 bytes a step, far less than a call frame, so one
    // nested call per question would overflow the stack.
    ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, 512 * 1024));
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(
                     &thread, &attributes,
                     [](void* argument) -> void* {
                         // Answer 1 names no files, so the names counted below all come from the
                         // automatic questions.
                         static_cast<TRun*>(argument)->walk->Next(1);
                         return nullptr;
                     },
                     &run));
    // The join must come before the checks: it ends the other thread's use of walk, and run lives
    // on this function's stack.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(TWizardResult::Ok, walk.Result());
    EXPECT_EQ(static_cast<size_t>(kQuestions / 2), walk.ResultFiles().size());
    // The list has 1 + 100000 fields, and a finished walk stands one past the last: 100002.
    EXPECT_EQ(kQuestions + 2, walk.CurrentQuestion());
}

// One call of GetListField: number is the 1-based field asked for, numberAfter what the function
// leaves in that same variable.
struct TFieldRow {
    std::string text;
    int number;
    std::string field;
    int numberAfter;
};

// A number outside the list, 4 of 3 or 0, yields the last field and sets the number to 0. That
// zero tells the caller that the field was not really there, since the returned text alone looks
// valid.
TEST(GetListField, FieldsUntrimmedAndPastTheEnd) {
    const TFieldRow rows[] = {
        {.text = "a, b ,c", .number = 1, .field = "a", .numberAfter = 1},
        {.text = "a, b ,c", .number = 2, .field = " b ", .numberAfter = 2},
        {.text = "a, b ,c", .number = 3, .field = "c", .numberAfter = 3},
        {.text = "a, b ,c", .number = 4, .field = "c", .numberAfter = 0},
        {.text = "a,,", .number = 3, .field = "", .numberAfter = 3},
        {.text = "", .number = 1, .field = "", .numberAfter = 0},
        {.text = "a,b", .number = 0, .field = "b", .numberAfter = 0},
    };
    for (const TFieldRow& row : rows) {
        // A copy is needed because the function changes its argument and the row is const.
        int number = row.number;
        EXPECT_EQ(row.field, GetListField(row.text, number)) << row.text << " " << row.number;
        EXPECT_EQ(row.numberAfter, number) << row.text << " " << row.number;
    }
    // Two commas separate three empty fields, while an empty text has no fields at all. The walk
    // depends on this: "Q1,," counts three questions, an empty list none.
    EXPECT_EQ(3u, SplitListFields(",,").size());
    EXPECT_TRUE(SplitListFields("").empty());
}

}  // namespace
