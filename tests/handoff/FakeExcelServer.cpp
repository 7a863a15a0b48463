// Windows: the fake spreadsheet program as an in-process COM server, to be
// registered under the ProgID "Excel.Application" in a test's own wine
// prefix. Tests read what it received through the exported functions.
#include <windows.h>
#include <ole2.h>

#include <string>

#include "FakeComExcel.h"

namespace {

fakecom::TWorld world;
std::string journalText;

class TFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // A static object: counting is not needed.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    IDispatch* application = fakecom::NewApplication(world);
    const HRESULT code = application->QueryInterface(iid, object);
    application->Release();
    return code;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

TFactory factory;

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID iid, void** object) {
  return factory.QueryInterface(iid, object);
}

// Stays loaded, so that its journal outlives the objects.
__declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

__declspec(dllexport) const char* FakeExcelJournal() {
  journalText = fakecom::JoinJournal(world);
  return journalText.c_str();
}
__declspec(dllexport) int FakeExcelObjectsAlive() { return world.objectsAlive; }
__declspec(dllexport) int FakeExcelInstances() { return world.instancesCreated; }
__declspec(dllexport) int FakeExcelVisible() { return world.visible ? 1 : 0; }
__declspec(dllexport) void FakeExcelReset() { world = fakecom::TWorld(); }

}  // extern "C"
