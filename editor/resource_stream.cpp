#include "editor/resource_stream.h"

std::unique_ptr<TLVStream> ResourceStream;
