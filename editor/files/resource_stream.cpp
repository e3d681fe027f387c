#include "editor/files/resource_stream.h"

std::unique_ptr<TLVStream> ResourceStream;
