#pragma once

#include <functional>
#include <string>

// Names that are not regular files, made in a test directory: what an agent must read as a
// missing settings file without ever waiting on it.
enum class OddFileKind { kFifo, kDirectory, kSocket, kLinkLoop };

// Makes path as that kind of file (replacing nothing: path must not exist).
void MakeOddFile(const std::string& path, OddFileKind kind);

// Runs work on a thread of its own and answers whether it ended within ms. When it has not,
// the FIFO at fifoPath (if any) is opened for writing, which frees a reader blocked in its
// open, and the thread is joined, so a regression fails the test instead of hanging it.
bool FinishesWithin(int ms, const std::function<void()>& work, const std::string& fifoPath);
