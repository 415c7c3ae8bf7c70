// A launcher file from a stub (see stub_writer.h).
#include "packer/stub_writer.h"

#include "packer/file_io.h"
#include "packer/text_forms.h"

namespace pack {

namespace {
// What writeToFile needs behind the layout writer's untyped context pointer. Both pointers are
// borrowed and must outlive the writeImage call.
struct Sink {
  OutputFile* file;
  std::string* error;
};

bool writeToFile(void* context, const unsigned char* bytes, std::size_t count) {
  Sink& sink = *static_cast<Sink*>(context);
  return writeOutput(*sink.file, bytes, count, sink.error);
}
}  // namespace

bool writeLauncherFile(const std::wstring& output, const LauncherPlan& plan, const std::string& attached,
                       std::string* error) {
  LauncherImage launcher;
  std::string why;
  if (!layOutLauncher(plan, attached, &launcher, &why)) {
    *error = "the launcher stub cannot be used: " + why;
    return false;
  }
  const std::wstring temporary = temporaryPathFor(output);
  OutputFile file;
  Sink sink{&file, &why};
  bool ok = createOutput(temporary, &file, &why, OutputKind::kProgram) &&
            image::writeImage(launcher.layout, writeToFile, &sink);
  std::string closing;
  if (!closeOutput(file, &closing) && ok) {
    why = closing;
    ok = false;
  }
  if (!ok) {
    *error = "cannot write the launcher '" + utf8(output) + "' (as '" + utf8(temporary) + "' first): " + why;
    removeFile(temporary);
    return false;
  }
  if (!replaceFile(temporary, output, &why)) {
    *error = "cannot put the launcher in place as '" + utf8(output) + "': " + why;
    removeFile(temporary);
    return false;
  }
  return true;
}

bool writeLauncher(const std::wstring& stubPath, const std::wstring& output, const std::string& attached,
                   std::string* error) {
  LauncherPlan plan;
  std::string why;
  if (readWholeFile(stubPath, kMaxStubBytes, &plan.stub, &why) != WholeRead::kRead) {
    *error = "cannot read the launcher stub '" + utf8(stubPath) + "': " + (why.empty() ? "it is too large" : why);
    return false;
  }
  if (!readLauncherStub(&plan, &why)) {
    *error = "the launcher stub cannot be used: " + why;
    return false;
  }
  return writeLauncherFile(output, plan, attached, error);
}

}  // namespace pack
