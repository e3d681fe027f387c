// The terminal commands of the main window: loading the document (or the focused or ticked
// elements) into the terminal, reading the terminal's parameter set back, and the selection mode.
#include <algorithm>
#include <string>

#include "core/tlv_defs.h"
#include "editor/model/app_exception.h"
#include "editor/device/device_session.h"
#include "editor/form/korvel_form.h"
#include "editor/model/node_value.h"
#include "editor/form/progress_texts.h"
#include "editor/device/terminal_transfer.h"
#include "editor/model/ui_services.h"
#include "terminal/smart_pad.h"

namespace {

constexpr char kReadError[] = "Невозможно считать параметры из терминала";
constexpr char kNothingTicked[] = "Не отмечено ни одного элемента для загрузки в терминал.";

// The caption of the data-tree node that wrote the item, else its tag.
std::string ElementName(TKorvelForm& form, uint32_t tag, size_t size) {
    TNodeTree& tree = form.vstTagTree;
    for (TTreeNode* node = tree.GetFirst(); node != nullptr; node = tree.GetNext(node)) {
        if (node->Data() && node->Data()->tag == tag &&
            form.GetEncodedSize(&tree, node, TDisabledNodes::Included) == size) {
            return "\"" + node->Data()->caption + "\" (" + UpperHex(tag) + ")";
        }
    }
    return UpperHex(tag);
}

// Every chosen element's bytes, each checked to go whole before anything is sent.
struct TChosenElement {
    std::vector<uint8_t> bytes;
    TPackingPlan plan;
};

void CheckSendable(TKorvelForm& form, const TChosenElement& element) {
    const TPackingPlan& plan = element.plan;
    if (plan.largeSize != 0) {
        throw EPlainException(
            "Элемент " + ElementName(form, plan.largeTag, plan.largeSize) + " занимает " +
            std::to_string(plan.largeSize) + " байт, а в пакет терминала входит не более " +
            std::to_string(kMaxPacketBytes) + " байт.\nВ терминал ничего не загружено.");
    }
    if (plan.parsedBytes != element.bytes.size()) {
        throw EPlainException("Данные для терминала не разбираются на элементы (с байта " +
                              std::to_string(plan.parsedBytes) +
                              ").\nВ терминал ничего не загружено.");
    }
}

}  // namespace

// ---- Loading into the terminal ----

void TKorvelForm::FileLoadActionExecute(bool itemLoad) {
    const TSelection selection = itemLoad
                                     ? TSelection::Focused
                                     : (SelectionMode ? TSelection::Ticked : TSelection::Document);
    // The set goes out as it stands now: written, split and checked before the port opens,
    // with deleted parameters as zero-length items. The whole set is one run of items; each
    // focused or ticked element goes in packets of its own.
    std::vector<TChosenElement> elements;
    WriteSelection(
        [&elements, selection](std::span<const uint8_t> element) {
            if (elements.empty() || selection != TSelection::Document) {
                elements.emplace_back();
            }
            std::vector<uint8_t>& bytes = elements.back().bytes;
            bytes.insert(bytes.end(), element.begin(), element.end());
        },
        selection, TDisabledNodes::Included);
    if (selection == TSelection::Ticked && elements.empty()) {
        UiServices().MessageBox(kNothingTicked, TMessageKind::Information, kButtonOk);
        return;
    }
    for (TChosenElement& element : elements) {
        element.plan = PackParameterItems(element.bytes);
        CheckSendable(*this, element);
    }

    {
        TDeviceSession session(*this, {.progress = kProgressConnecting, .busy = true});
        session.Connect(TFraming::Binary);
        ShowProgress(kProgressLoading);
        TSmartPad& pad = session.Pad();
        if (!pad.GetStatus() && pad.DeviceErrorCode() != 99) {
            session.Fail("Устройство не подключено!");
        }
        if (selection == TSelection::Document) {
            pad.SendParameters(nullptr, 0);  // the start packet; its answer does not matter
        }
        for (const TChosenElement& element : elements) {
            for (const TParameterPacket& packet : element.plan.packets) {
                if (!pad.SendParameters(element.bytes.data() + packet.offset,
                                        static_cast<int32_t>(packet.length))) {
                    session.Fail("Невозможно загрузить параметры");
                }
                SetProgress(packet.gauge);
            }
        }
    }
    UiServices().Beep(TBeepKind::Default);
    UiServices().MessageBox("Загрузка успешно выполнена", TMessageKind::Information, kButtonOk);
}

// ---- Reading from the terminal ----

void TKorvelForm::LoadFromTermActionExecute() {
    QuerySaveChanges();
    MemoryStream stream;
    {
        TDeviceSession session(
            *this, {.progress = kProgressReadingTerminal, .busy = true, .waitCursor = true});
        LoadDocumentStream(TDocumentKind::Parameters, std::span<const uint8_t>(),
                           TMergeMode::Replace);
        // Whatever the read brings, the document is no longer the file that was open.
        DocumentUntitled = true;
        ForgetFileName();
        session.Connect(TFraming::Binary);
        TSmartPad& pad = session.Pad();
        size_t total = 0;
        for (bool first = true;; first = false) {
            const uint8_t* data = nullptr;
            int32_t length = 0;
            if (!pad.ReadParameters(&data, &length, first)) {
                session.Fail(kReadError);
            }
            if (length <= 0) {
                break;
            }
            // A terminal that never ends its data is stopped at the size of the largest set.
            if (static_cast<size_t>(length) > ReadBackLimit - total) {
                throw EAppException(kReadError, TSmartPad::kMalformedReply);
            }
            stream.SetPosition(stream.Size());
            stream.Write(data, static_cast<uint32_t>(length));
            total += static_cast<size_t>(length);
            SetProgress(static_cast<int>(std::min<size_t>(100, total * 100 / kReadGaugeFull)));
        }
        SetProgress(100);
    }
    LoadDocumentStream(TDocumentKind::Parameters, stream, TMergeMode::Replace);
    DocumentUntitled = true;
}

// ---- Selection mode ----

void TKorvelForm::FilterLoadActionExecute() {
    SelectionMode = !SelectionMode;
    SetupSelectionChecks(vstTagTree.GetFirst(), SelectionMode ? 1 : 0);
}
