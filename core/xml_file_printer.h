#pragma once
// An XML printer that sends its text straight into a file being written atomically, so that a
// document is printed element by element (OpenElement, PushText, CloseElement...) without a
// document tree or a copy of the whole text in memory.

#include <tinyxml2.h>

#include "core/atomic_file.h"

class TXmlFilePrinter : public tinyxml2::XMLPrinter {
  public:
    // Indented, entities escaped: the text XMLDocument::Print gives with a default printer.
    explicit TXmlFilePrinter(TAtomicFileWriter& file) : XMLPrinter(nullptr, false), file_(file) {}

  protected:
    using XMLPrinter::Write;
    void Print(const char* format, ...) override;
    void Write(const char* data, size_t size) override { file_.Write(data, size); }
    void Putc(char ch) override { file_.Write(&ch, 1); }
    // The indentation in one write instead of one per level.
    void PrintSpace(int depth) override;

  private:
    TAtomicFileWriter& file_;
};
