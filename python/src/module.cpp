// patternre._patternre: the engine's C API as a Python module shaped like
// `re`. Pattern is a pybind11 class; Match objects and the iterator of
// finditer are plain CPython types, since pybind11's bookkeeping of each
// instance and its call dispatch would cost more than a search per match.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pattern/pattern_c.h"
#include "structmember.h"

namespace py = pybind11;

namespace patternre {
namespace {

constexpr int kIgnoreCase = 2;  // re.IGNORECASE's value
// NewMatch casts the engine's size_t bounds to Py_ssize_t, so the largest size_t, which marks a
// group that took no part, becomes this -1. MatchExpand casts it back, and SliceOf then tests for
// the largest size_t.
constexpr Py_ssize_t kUnset = -1;

// The exceptions, made when the module is; they live as long as it does.
PyObject* g_pError = nullptr;
PyObject* g_pLimitError = nullptr;

// The last long immutable text found free of NUL bytes, kept so that a loop
// of searches over one text (a tokenizer calling match(text, pos)) does not
// read the whole text again at every call.
PyObject* g_pCheckedText = nullptr;
// Texts below this length are scanned at each call, which costs little, and so do not push the
// long remembered one out.
constexpr Py_ssize_t kRememberedLength = 4096;

// The Python error has to be set before error_already_set is built, because its constructor takes
// over the error that is pending. The caller must hold the GIL.
[[noreturn]] void Throw(PyObject* pType, const std::string& message) {
  PyErr_SetString(pType, message.c_str());
  throw py::error_already_set();
}

// A buffer held from a bytes-like object, released with this.
class BufferView {
 public:
  BufferView() = default;
  // A copy would release the same Py_buffer a second time.
  BufferView(const BufferView&) = delete;
  BufferView& operator=(const BufferView&) = delete;
  ~BufferView() {
    if (m_bHeld) PyBuffer_Release(&m_Buffer);
  }
  // Call it once for each view: a second success would overwrite m_Buffer while the first buffer
  // was still held. After a failure the Python error stays set and the destructor has nothing to
  // release.
  bool Get(PyObject* pObject) {
    m_bHeld = PyObject_GetBuffer(pObject, &m_Buffer, PyBUF_SIMPLE) == 0;
    return m_bHeld;
  }
  const Py_buffer& Buffer() const { return m_Buffer; }

 private:
  Py_buffer m_Buffer{};
  bool m_bHeld = false;
};

// The bytes of a str, bytes or other bytes-like object, held while this
// lives. A str is read as Latin-1, so that offsets are those of its
// characters; one with a character above U+00FF is refused, and so is any
// text that holds a NUL, which would end it early.
class Text {
 public:
  // Takes its own reference to the object, because m_pData points into the object's storage. If a
  // check throws, the members already built are destroyed, which gives back both the reference and
  // the buffer.
  Text(PyObject* pObject, const char* szWhat)
      : m_Object(py::reinterpret_borrow<py::object>(pObject)) {
    if (PyUnicode_Check(pObject)) {
      m_bStr = true;
      // The kind and data of a str may be read only once it is in its ready form.
      if (PyUnicode_READY(pObject) != 0) throw py::error_already_set();
      // CPython stores a str in the narrowest kind that fits its widest character, so a one-byte
      // kind means that each character is at most U+00FF. "é" (U+00E9) is the single byte 0xE9 and
      // passes; "€" (U+20AC) needs two bytes a character and is refused.
      if (PyUnicode_KIND(pObject) != PyUnicode_1BYTE_KIND)
        Throw(PyExc_ValueError,
              std::string("the ") + szWhat +
                  " holds a character above U+00FF; pass bytes, encoded as the data is, so that "
                  "offsets cannot shift");
      m_pData = static_cast<const char*>(PyUnicode_DATA(pObject));
      m_nSize = PyUnicode_GET_LENGTH(pObject);
    } else {
      if (!m_Buffer.Get(pObject)) {
        // Drops the buffer protocol's own error, so that the TypeError raised next can say which
        // argument was wrong.
        PyErr_Clear();
        Throw(PyExc_TypeError, std::string("expected a str or a bytes-like object as the ") +
                                   szWhat + ", not " + Py_TYPE(pObject)->tp_name);
      }
      m_pData = static_cast<const char*>(m_Buffer.Buffer().buf);
      m_nSize = m_Buffer.Buffer().len;
      // A bytearray reports a writable buffer and bytes a read-only one. Unlocked reads this
      // through MayReleaseGil and keeps the GIL for writable text.
      m_bMutable = !m_Buffer.Buffer().readonly;
    }
    // Comes after both branches, since it reads the m_pData and m_nSize that they set.
    CheckForNul(szWhat);
  }

  PyObject* Object() const { return m_Object.ptr(); }
  const char* Data() const { return m_pData; }
  Py_ssize_t Size() const { return m_nSize; }
  bool IsStr() const { return m_bStr; }
  // Whether another thread may run while the engine reads the text: not
  // where it could change the bytes meanwhile.
  bool MayReleaseGil() const { return !m_bMutable; }

 private:
  void CheckForNul(const char* szWhat) {
    PyObject* pObject = m_Object.ptr();
    // Only exact str and bytes are remembered. The contents of a bytearray can change under the
    // same address, so an earlier scan would prove nothing about it.
    const bool bRemember = (PyUnicode_CheckExact(pObject) || PyBytes_CheckExact(pObject)) &&
                           m_nSize >= kRememberedLength;
    // Compares identity, not contents. That is sound because g_pCheckedText owns a reference: the
    // remembered object cannot be freed and its address given to another text.
    if (bRemember && pObject == g_pCheckedText) return;
    // The size test keeps memchr away from an empty buffer, whose data pointer may be null.
    if (m_nSize > 0 && std::memchr(m_pData, '\0', static_cast<std::size_t>(m_nSize)) != nullptr)
      Throw(PyExc_ValueError, std::string("the ") + szWhat + " holds a NUL byte");
    if (bRemember) {
      // Py_XSETREF takes over one reference, so it is added first. The macro stores the new
      // pointer before it drops the old text, so the global does not point at a freed object. The
      // text stays in memory until another long one replaces it.
      Py_INCREF(pObject);
      Py_XSETREF(g_pCheckedText, pObject);
    }
  }

  py::object m_Object;
  BufferView m_Buffer;
  bool m_bStr = false;
  bool m_bMutable = false;
  const char* m_pData = nullptr;
  Py_ssize_t m_nSize = 0;
};

// text[nStart:nEnd] as the text's own kind: str, bytes, or what slicing it
// gives.
PyObject* Slice(PyObject* pText, Py_ssize_t nStart, Py_ssize_t nEnd) {
  // Character offsets equal the engine's byte offsets here, because Text admits only one-byte
  // strings. Each branch returns a new reference, or null with an exception set. The offsets must
  // satisfy 0 <= nStart <= nEnd <= size, as the bytes branch does not check them.
  if (PyUnicode_Check(pText)) return PyUnicode_Substring(pText, nStart, nEnd);
  if (PyBytes_CheckExact(pText))
    return PyBytes_FromStringAndSize(PyBytes_AS_STRING(pText) + nStart, nEnd - nStart);
  // Reached by bytearray, memoryview and subclasses of bytes, whose own slicing picks the type of
  // the result.
  return PySequence_GetSlice(pText, nStart, nEnd);
}

// Raises what a search's negative code means.
[[noreturn]] void ThrowSearchError(int nCode) {
  const char* szMessage = pattern_error_message(nCode);
  // No case needs a break, since Throw does not return.
  switch (nCode) {
    case PATTERN_ERROR_STEP_LIMIT:
    case PATTERN_ERROR_STACK_LIMIT:
    case PATTERN_ERROR_MEMO_LIMIT: Throw(g_pLimitError, szMessage);
    case PATTERN_ERROR_MATCH_OUT_OF_MEMORY: Throw(PyExc_MemoryError, szMessage);
    default: Throw(PyExc_SystemError, szMessage);
  }
}

// Raises patternre.error with its message, pattern and position.
[[noreturn]] void ThrowPatternError(const std::string& message, PyObject* pPattern,
                                    std::size_t nPos) {
  const std::string full = message + " at position " + std::to_string(nPos);
  // The exception object is built by hand because the three attributes must be on it before it is
  // raised. Both a failed compile and a bad replacement template come here, so pPattern may be a
  // template.
  py::object error = py::reinterpret_borrow<py::object>(g_pError)(full);
  error.attr("msg") = message;
  error.attr("pattern") = py::reinterpret_borrow<py::object>(pPattern);
  error.attr("pos") = nPos;
  PyErr_SetObject(g_pError, error.ptr());
  throw py::error_already_set();
}

// A variable-sized object that owns a reference to its pattern and to its text. Group g lies at
// bounds[2 * g] and bounds[2 * g + 1], so a pattern with two groups has six entries, and group 2
// is at bounds[4] and bounds[5].
struct MatchObject {
  PyObject_VAR_HEAD PyObject* pPattern;
  PyObject* pString;
  Py_ssize_t nPos;
  Py_ssize_t nEndPos;
  // Ob_size entries: the match's start and end, then each group's; -1 for
  // a group that took no part.
  Py_ssize_t bounds[1];
};

PyTypeObject* g_pMatchType = nullptr;

Py_ssize_t GroupCount(const MatchObject* pMatch) {
  // Each group has two bounds, and the first pair is the whole match: 8 bounds give 8 / 2 - 1 = 3
  // groups.
  return Py_SIZE(pMatch) / 2 - 1;
}

// Matches of up to three groups freed lately, by their count of bounds, kept
// for the next ones as CPython keeps its tuples: a loop over finditer then
// takes no memory from the allocator. The GIL guards them.
constexpr Py_ssize_t kFreeListSizes = 8;
constexpr int kFreeListLength = 64;
// The first index is the count of bounds itself. Counts are 2 + 2 * groups, so rows 2, 4, 6 and 8
// are the ones that fill. A block stored here owns nothing: MatchDealloc has already dropped its
// pattern, its text and its reference to the type.
MatchObject* g_FreeLists[kFreeListSizes + 1][kFreeListLength];
int g_nFree[kFreeListSizes + 1];

// A Match with room for nBounds bounds, untracked by the collector.
MatchObject* AllocateMatch(Py_ssize_t nBounds) {
  if (nBounds <= kFreeListSizes && g_nFree[nBounds] > 0) {
    MatchObject* pMatch = g_FreeLists[nBounds][--g_nFree[nBounds]];
    // Sets the reference count back to 1 and takes a new reference to the heap type, just as a
    // fresh allocation does. That balances the Py_DECREF(pType) at the end of MatchDealloc. The
    // other fields still hold old values until NewMatch fills them.
    return reinterpret_cast<MatchObject*>(
        PyObject_InitVar(reinterpret_cast<PyVarObject*>(pMatch), g_pMatchType, nBounds));
  }
  return PyObject_GC_NewVar(MatchObject, g_pMatchType, nBounds);
}

// Builds a Match from the engine's bounds, which are copied, so the caller's array may be reused
// at once. Returns a new reference, or null with MemoryError set. Tracking comes last, when the
// fields that MatchTraverse visits are valid.
MatchObject* NewMatch(PyObject* pPattern, PyObject* pString, Py_ssize_t nPos, Py_ssize_t nEndPos,
                      const std::size_t* bounds, Py_ssize_t nBounds) {
  MatchObject* pMatch = AllocateMatch(nBounds);
  if (pMatch == nullptr) return nullptr;
  Py_INCREF(pPattern);
  Py_INCREF(pString);
  pMatch->pPattern = pPattern;
  pMatch->pString = pString;
  pMatch->nPos = nPos;
  pMatch->nEndPos = nEndPos;
  for (Py_ssize_t i = 0; i < nBounds; ++i) pMatch->bounds[i] = static_cast<Py_ssize_t>(bounds[i]);
  // Only a text of another type can lead back to the match: a str or bytes
  // holds no references, and the pattern holds none to its matches. Left
  // untracked, the many matches of a loop cost the collector nothing.
  if (!PyUnicode_CheckExact(pString) && !PyBytes_CheckExact(pString)) PyObject_GC_Track(pMatch);
  return pMatch;
}

int MatchTraverse(PyObject* pSelf, visitproc visit, void* arg) {
  auto* pMatch = reinterpret_cast<MatchObject*>(pSelf);
  // An instance of a heap type owns a reference to its type, and the collector must be told of it
  // like the others.
  Py_VISIT(Py_TYPE(pSelf));
  Py_VISIT(pMatch->pPattern);
  Py_VISIT(pMatch->pString);
  return 0;
}

// Serves both the collector and MatchDealloc. Py_CLEAR skips null, so it does no harm when the
// deallocator runs after the collector has already cleared the match.
int MatchClear(PyObject* pSelf) {
  auto* pMatch = reinterpret_cast<MatchObject*>(pSelf);
  Py_CLEAR(pMatch->pPattern);
  Py_CLEAR(pMatch->pString);
  return 0;
}

// Untracking comes first, so that the collector cannot visit a match that is half taken apart; it
// does nothing for the matches NewMatch left untracked. The type is read at the start because the
// block may be gone by the time its reference is dropped.
void MatchDealloc(PyObject* pSelf) {
  PyTypeObject* pType = Py_TYPE(pSelf);
  PyObject_GC_UnTrack(pSelf);
  MatchClear(pSelf);
  const Py_ssize_t nBounds = Py_SIZE(pSelf);
  // The free count is read after MatchClear, since dropping the text can free further matches and
  // change it. A full list, or a match with more than 8 bounds, goes to the allocator instead.
  if (nBounds <= kFreeListSizes && g_nFree[nBounds] < kFreeListLength)
    g_FreeLists[nBounds][g_nFree[nBounds]++] = reinterpret_cast<MatchObject*>(pSelf);
  else
    pType->tp_free(pSelf);
  Py_DECREF(pType);
}

// The group that an index names, or -1 with IndexError set.
Py_ssize_t GroupIndex(const MatchObject* pMatch, PyObject* pIndex) {
  if (PyIndex_Check(pIndex)) {
    // With a null exception argument an integer too large is clipped, not reported, so 10**30
    // becomes the largest Py_ssize_t and fails the range check below. Negative indexes fail it
    // too; they do not count from the end.
    const Py_ssize_t n = PyNumber_AsSsize_t(pIndex, nullptr);
    if (n >= 0 && n <= GroupCount(pMatch)) return n;
    // An __index__ that raised gave -1 and left its error pending. It is cleared so that
    // IndexError takes its place.
    if (PyErr_Occurred()) PyErr_Clear();
  }
  PyErr_SetString(PyExc_IndexError, "no such group");
  return -1;
}

// Returns a new reference in both cases, the default's included. nGroup must already be checked,
// as GroupIndex does, because the bounds are read without a test. A group that matched nothing at
// offset 3 has bounds (3, 3) and gives an empty text, not the default.
PyObject* GroupText(const MatchObject* pMatch, Py_ssize_t nGroup, PyObject* pDefault) {
  const Py_ssize_t nStart = pMatch->bounds[2 * nGroup];
  if (nStart == kUnset) {
    Py_INCREF(pDefault);
    return pDefault;
  }
  return Slice(pMatch->pString, nStart, pMatch->bounds[2 * nGroup + 1]);
}

// No argument gives the whole match and one argument gives a single text, neither in a tuple; two
// or more give a tuple in the order asked.
PyObject* MatchGroup(PyObject* pSelf, PyObject* const* args, Py_ssize_t nArgs) {
  auto* pMatch = reinterpret_cast<MatchObject*>(pSelf);
  if (nArgs == 0) return GroupText(pMatch, 0, Py_None);
  if (nArgs == 1) {
    const Py_ssize_t n = GroupIndex(pMatch, args[0]);
    return n < 0 ? nullptr : GroupText(pMatch, n, Py_None);
  }
  PyObject* pTuple = PyTuple_New(nArgs);
  if (pTuple == nullptr) return nullptr;
  for (Py_ssize_t i = 0; i < nArgs; ++i) {
    const Py_ssize_t n = GroupIndex(pMatch, args[i]);
    PyObject* pItem = n < 0 ? nullptr : GroupText(pMatch, n, Py_None);
    if (pItem == nullptr) {
      // Frees the items stored so far as well. Slots not yet reached are null, which a tuple's
      // deallocator accepts.
      Py_DECREF(pTuple);
      return nullptr;
    }
    // Hands the item's reference to the tuple, so it must not be released here.
    PyTuple_SET_ITEM(pTuple, i, pItem);
  }
  return pTuple;
}

PyObject* MatchGetItem(PyObject* pSelf, PyObject* pKey) {
  auto* pMatch = reinterpret_cast<MatchObject*>(pSelf);
  const Py_ssize_t n = GroupIndex(pMatch, pKey);
  return n < 0 ? nullptr : GroupText(pMatch, n, Py_None);
}

PyObject* MatchGroups(PyObject* pSelf, PyObject* args, PyObject* kwargs) {
  auto* pMatch = reinterpret_cast<MatchObject*>(pSelf);
  static const char* kKeywords[] = {"default", nullptr};
  PyObject* pDefault = Py_None;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:groups", const_cast<char**>(kKeywords),
                                   &pDefault))
    return nullptr;
  const Py_ssize_t nGroups = GroupCount(pMatch);
  PyObject* pTuple = PyTuple_New(nGroups);
  if (pTuple == nullptr) return nullptr;
  for (Py_ssize_t i = 0; i < nGroups; ++i) {
    // The tuple leaves out group 0, so slot i holds group i + 1. A pattern without groups gives an
    // empty tuple.
    PyObject* pItem = GroupText(pMatch, i + 1, pDefault);
    if (pItem == nullptr) {
      Py_DECREF(pTuple);
      return nullptr;
    }
    PyTuple_SET_ITEM(pTuple, i, pItem);
  }
  return pTuple;
}

// The group named by the only optional argument, 0 without one; -1 with an
// exception set.
Py_ssize_t OptionalGroup(const MatchObject* pMatch, PyObject* const* args, Py_ssize_t nArgs,
                         const char* szName) {
  if (nArgs > 1) {
    PyErr_Format(PyExc_TypeError, "%s expected at most 1 argument, got %zd", szName, nArgs);
    return -1;
  }
  return nArgs == 0 ? 0 : GroupIndex(pMatch, args[0]);
}

PyObject* MatchStart(PyObject* pSelf, PyObject* const* args, Py_ssize_t nArgs) {
  auto* pMatch = reinterpret_cast<MatchObject*>(pSelf);
  const Py_ssize_t n = OptionalGroup(pMatch, args, nArgs, "start");
  // Here n < 0 means that an exception is set, while a bound of -1 is an ordinary result and is
  // returned as an int.
  return n < 0 ? nullptr : PyLong_FromSsize_t(pMatch->bounds[2 * n]);
}

PyObject* MatchEnd(PyObject* pSelf, PyObject* const* args, Py_ssize_t nArgs) {
  auto* pMatch = reinterpret_cast<MatchObject*>(pSelf);
  const Py_ssize_t n = OptionalGroup(pMatch, args, nArgs, "end");
  return n < 0 ? nullptr : PyLong_FromSsize_t(pMatch->bounds[2 * n + 1]);
}

PyObject* MatchSpan(PyObject* pSelf, PyObject* const* args, Py_ssize_t nArgs) {
  auto* pMatch = reinterpret_cast<MatchObject*>(pSelf);
  const Py_ssize_t n = OptionalGroup(pMatch, args, nArgs, "span");
  if (n < 0) return nullptr;
  return Py_BuildValue("(nn)", pMatch->bounds[2 * n], pMatch->bounds[2 * n + 1]);
}

PyObject* MatchGroupDict(PyObject*, PyObject*, PyObject*) {
  return PyDict_New();  // groups have no names in the dialect
}

// The group that closed last, as re's lastindex, told from the bounds: the
// one that ends last, and of those the outermost, which closes after the
// groups it holds.
PyObject* MatchLastIndex(PyObject* pSelf, void*) {
  auto* pMatch = reinterpret_cast<MatchObject*>(pSelf);
  // 0 stands for no group yet, since group 0 is not a candidate.
  Py_ssize_t nLast = 0;
  for (Py_ssize_t i = 1; i <= GroupCount(pMatch); ++i) {
    const Py_ssize_t nStart = pMatch->bounds[2 * i];
    const Py_ssize_t nEnd = pMatch->bounds[2 * i + 1];
    if (nStart == kUnset) continue;
    // Starting from -1 lets the first group that took part win even if it ended at offset 0.
    const Py_ssize_t nLastEnd = nLast == 0 ? -1 : pMatch->bounds[2 * nLast + 1];
    // For (a(b)) on "ab" the groups are (0, 2) and (1, 2): they end together, group 2 starts
    // later, and the answer stays 1. For (a)(b) group 2 ends at 2, past group 1's end at 1, and
    // the answer is 2. If both bounds are equal, as in ((a)), the lower number is kept, which is
    // the outer group.
    if (nEnd > nLastEnd || (nEnd == nLastEnd && nStart < pMatch->bounds[2 * nLast])) nLast = i;
  }
  if (nLast == 0) Py_RETURN_NONE;
  return PyLong_FromSsize_t(nLast);
}

PyObject* MatchRepr(PyObject* pSelf) {
  auto* pMatch = reinterpret_cast<MatchObject*>(pSelf);
  PyObject* pText = GroupText(pMatch, 0, Py_None);
  if (pText == nullptr) return nullptr;
  PyObject* pRepr = PyUnicode_FromFormat("<patternre.Match object; span=(%zd, %zd), match=%R>",
                                         pMatch->bounds[0], pMatch->bounds[1], pText);
  Py_DECREF(pText);
  return pRepr;
}

// A copy can be the same object because Python code has no way to change a match: its members are
// read-only. The second argument, null or deepcopy's memo, is ignored.
PyObject* ReturnSelf(PyObject* pSelf, PyObject*) {
  Py_INCREF(pSelf);
  return pSelf;
}

// Declared ahead because the method table needs it, while its body needs Pattern and the template
// code further down.
PyObject* MatchExpand(PyObject* pSelf, PyObject* pTemplate);

// The flags must agree with each function's real signature, since the casts through void (*)()
// hide any mismatch from the compiler. CPython picks the calling convention from the flags alone.
PyMethodDef kMatchMethods[] = {
    {"group", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(MatchGroup)),
     METH_FASTCALL, "group([g, ...]): the text of the match (group 0) or of groups"},
    {"groups", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(MatchGroups)),
     METH_VARARGS | METH_KEYWORDS, "groups(default=None): every group's text, as a tuple"},
    {"start", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(MatchStart)),
     METH_FASTCALL, "start(g=0): where the group begins, -1 where it took no part"},
    {"end", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(MatchEnd)), METH_FASTCALL,
     "end(g=0): where the group ends, -1 where it took no part"},
    {"span", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(MatchSpan)), METH_FASTCALL,
     "span(g=0): (start(g), end(g))"},
    {"groupdict", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(MatchGroupDict)),
     METH_VARARGS | METH_KEYWORDS, "groupdict(): {}, since groups have no names"},
    {"expand", MatchExpand, METH_O, "expand(template): the template filled as sub fills it"},
    {"__copy__", ReturnSelf, METH_NOARGS, nullptr},
    {"__deepcopy__", ReturnSelf, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// T_OBJECT reads a null pointer as None, so string and re still answer on a match that the
// collector has cleared.
PyMemberDef kMatchMembers[] = {
    {"string", T_OBJECT, offsetof(MatchObject, pString), READONLY, "the text searched"},
    {"re", T_OBJECT, offsetof(MatchObject, pPattern), READONLY, "the pattern that matched"},
    {"pos", T_PYSSIZET, offsetof(MatchObject, nPos), READONLY, "where the search began"},
    {"endpos", T_PYSSIZET, offsetof(MatchObject, nEndPos), READONLY, "where the text ended"},
    {nullptr, 0, 0, 0, nullptr}};

PyObject* GetNone(PyObject*, void*) {
  Py_RETURN_NONE;
}

PyGetSetDef kMatchGetSets[] = {
    {"lastindex", MatchLastIndex, nullptr, "the group that closed last, or None", nullptr},
    {"lastgroup", GetNone, nullptr, "None, since groups have no names", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyType_Slot kMatchSlots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(MatchDealloc)},
                             {Py_tp_traverse, reinterpret_cast<void*>(MatchTraverse)},
                             {Py_tp_clear, reinterpret_cast<void*>(MatchClear)},
                             {Py_tp_repr, reinterpret_cast<void*>(MatchRepr)},
                             {Py_tp_methods, kMatchMethods},
                             {Py_tp_members, kMatchMembers},
                             {Py_tp_getset, kMatchGetSets},
                             {Py_mp_subscript, reinterpret_cast<void*>(MatchGetItem)},
                             {Py_tp_doc, const_cast<char*>("The result of a successful search.")},
                             {0, nullptr}};

// The base size stops where bounds begins, so that bounds[1] is not counted twice: a match with
// four bounds takes the base plus four Py_ssize_t. Instantiation from Python is barred, which
// leaves NewMatch as the maker of matches.
PyType_Spec kMatchSpec = {
    "patternre.Match", offsetof(MatchObject, bounds), sizeof(Py_ssize_t),
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, kMatchSlots};

// Kept as the Python objects that were passed, so that ReduceArgs can hand them back unchanged,
// None included.
struct Limits {
  py::object maxSteps, maxStackBytes, maxMemoBytes, maxDfaBytes;  // None: the library's
};

// The C API's flag for a syntax's name.
int SyntaxFlag(const std::string& syntax) {
  static const std::pair<const char*, int> kSyntaxes[] = {{"dialect", 0},
                                                          {"basic", PATTERN_SYNTAX_BASIC},
                                                          {"extended", PATTERN_SYNTAX_EXTENDED},
                                                          {"perl", PATTERN_SYNTAX_PERL}};
  // The names are compared exactly, case included.
  for (const auto& [szName, nFlag] : kSyntaxes)
    if (syntax == szName) return nFlag;
  Throw(PyExc_ValueError,
        "unknown syntax '" + syntax + "': it is 'dialect', 'basic', 'extended' or 'perl'");
}

// Owns the compiled pattern, what it was made from, and a pool of match data. After construction
// only the pool changes. Each search borrows match data of its own, so searches that overlap while
// the GIL is released share the compiled pattern but not their working state.
class Pattern {
 public:
  Pattern(py::object source, int nFlags, std::string syntax, Limits limits)
      : m_Source(std::move(source)),
        m_nFlags(nFlags),
        m_Syntax(std::move(syntax)),
        m_Limits(std::move(limits)) {
    // A bytes-like pattern is kept as bytes, which cannot change.
    if (!PyUnicode_Check(m_Source.ptr()) && !PyBytes_Check(m_Source.ptr()) &&
        PyObject_CheckBuffer(m_Source.ptr()))
      m_Source = py::reinterpret_steal<py::object>(PyBytes_FromObject(m_Source.ptr()));
    // Null here means that the copy to bytes failed with its error set. An object that is no str
    // and has no buffer keeps its value and is refused by Text on the next line.
    if (!m_Source) throw py::error_already_set();
    const Text text(m_Source.ptr(), "pattern");
    m_bStr = text.IsStr();
    // A value of 2 passes; 10, which is IGNORECASE with another bit, is refused rather than partly
    // obeyed.
    if ((nFlags & ~kIgnoreCase) != 0) Throw(PyExc_ValueError, "the only flag is IGNORECASE");
    int nError = 0;
    std::size_t nOffset = 0;
    const int nCompileFlags =
        SyntaxFlag(m_Syntax) | ((nFlags & kIgnoreCase) != 0 ? PATTERN_IGNORE_CASE : 0);
    m_p.reset(pattern_compile(text.Data(), static_cast<std::size_t>(text.Size()), nCompileFlags,
                              &nError, &nOffset));
    if (!m_p) {
      // pybind11 turns bad_alloc into MemoryError. The other compile errors become patternre.error
      // with the offset the engine reported.
      if (nError == PATTERN_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
      ThrowPatternError(pattern_error_message(nError), m_Source.ptr(), nOffset);
    }
    // The limits are set on the compiled pattern, so they have to follow the compile. If one is
    // refused the constructor throws, and m_p still frees the pattern.
    SetLimit(pattern_set_max_steps, m_Limits.maxSteps, "max_steps");
    SetLimit(pattern_set_max_stack_bytes, m_Limits.maxStackBytes, "max_stack_bytes");
    SetLimit(pattern_set_max_memo_bytes, m_Limits.maxMemoBytes, "max_memo_bytes");
    SetLimit(pattern_set_max_dfa_bytes, m_Limits.maxDfaBytes, "max_dfa_bytes");
  }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  // The destructor's body runs before the members are destroyed, so the match data goes before the
  // compiled pattern it was created from. Data out on loan is not in the pool, so each borrower
  // must give it back while the Pattern is alive.
  ~Pattern() {
    for (pattern_match_data_t* md : m_Pool) pattern_match_data_free(md);
  }

  const pattern_t* Compiled() const { return m_p.get(); }
  const py::object& Source() const { return m_Source; }
  int Flags() const { return m_nFlags; }
  const std::string& Syntax() const { return m_Syntax; }
  const Limits& GetLimits() const { return m_Limits; }
  std::size_t Groups() const { return pattern_group_count(m_p.get()); }
  std::size_t ParsedLength() const { return pattern_parsed_length(m_p.get()); }
  // The length that each bounds array passed to the engine must have: one pair for the match and
  // one for each group, so 2 + 2 * 3 = 8 for three groups.
  Py_ssize_t BoundCount() const { return static_cast<Py_ssize_t>(2 + 2 * Groups()); }

  // A text of the pattern's kind: str for a str pattern, bytes-like for bytes.
  void CheckKind(const Text& text) const {
    if (text.IsStr() && !m_bStr) Throw(PyExc_TypeError, "cannot use a bytes pattern on a str");
    if (!text.IsStr() && m_bStr)
      Throw(PyExc_TypeError, "cannot use a str pattern on a bytes-like object");
  }

  // Match data for one search, from the pool; taken and given back with the
  // GIL held, which guards the pool.
  pattern_match_data_t* TakeMatchData() {
    // The pool starts empty and grows through GiveBack, so new match data is made when more
    // searches are under way than the pool has entries.
    if (m_Pool.empty()) {
      pattern_match_data_t* md = pattern_match_data_create(m_p.get());
      if (md == nullptr) throw std::bad_alloc();
      return md;
    }
    pattern_match_data_t* md = m_Pool.back();
    m_Pool.pop_back();
    return md;
  }
  void GiveBack(pattern_match_data_t* md) {
    // Limits what a burst of overlapping searches leaves behind: once 16 are idle, further ones
    // are freed.
    if (m_Pool.size() < kPooled) {
      m_Pool.push_back(md);
      return;
    }
    pattern_match_data_free(md);
  }

 private:
  static constexpr std::size_t kPooled = 16;

  // Sets a limit given as an int of 0 or more, or leaves the library's
  // default for None.
  void SetLimit(int (*setLimit)(pattern_t*, std::uint64_t), const py::object& value,
                const char* szName) {
    if (value.is_none()) return;
    if (!PyLong_Check(value.ptr())) Throw(PyExc_TypeError, std::string(szName) + " must be an int");
    // Tested before the conversion, so that -1 gives this ValueError and not the conversion's
    // OverflowError.
    if (value < py::int_(0)) Throw(PyExc_ValueError, std::string(szName) + " must not be negative");
    const unsigned long long n = PyLong_AsUnsignedLongLong(value.ptr());
    // On failure the conversion returns the largest value, which is also a valid limit, so the
    // pending error is what tells them apart. 2**64 raises OverflowError here.
    if (PyErr_Occurred()) throw py::error_already_set();
    setLimit(m_p.get(), n);
  }

  py::object m_Source;
  int m_nFlags;
  std::string m_Syntax;
  Limits m_Limits;
  bool m_bStr = false;
  std::unique_ptr<pattern_t, void (*)(pattern_t*)> m_p{nullptr, pattern_free};
  std::vector<pattern_match_data_t*> m_Pool;
};

// Match data taken from a pattern's pool for as long as this lives.
class MatchDataLease {
 public:
  // Declare the lease outside the work given to Unlocked: both its constructor and its destructor
  // touch the pool, which needs the GIL.
  explicit MatchDataLease(Pattern& pattern) : m_Pattern(pattern), m_md(pattern.TakeMatchData()) {}
  MatchDataLease(const MatchDataLease&) = delete;
  MatchDataLease& operator=(const MatchDataLease&) = delete;
  ~MatchDataLease() { m_Pattern.GiveBack(m_md); }
  pattern_match_data_t* Get() const { return m_md; }

 private:
  Pattern& m_Pattern;
  pattern_match_data_t* m_md;
};

// re's pos and endpos, brought within the text.
struct Range {
  Py_ssize_t nPos;
  Py_ssize_t nEndPos;
};

// For a text of 10, pos -3 becomes 0, pos 12 becomes 10, and the default endpos of PY_SSIZE_T_MAX
// becomes 10. The two are not put in order: pos 8 with endpos 5 stays as it is, and the callers
// test for nPos > nEndPos.
Range Clamp(Py_ssize_t nPos, Py_ssize_t nEndPos, Py_ssize_t nSize) {
  nPos = std::min(std::max<Py_ssize_t>(nPos, 0), nSize);
  nEndPos = std::min(std::max<Py_ssize_t>(nEndPos, 0), nSize);
  return {nPos, nEndPos};
}

// Below this many bytes to search, releasing the GIL and taking it back
// costs more than a linear search takes.
constexpr Py_ssize_t kUnlockedLength = 1024;

// Runs work, a search of range in text, with the GIL released where the
// text allows it and the range is long enough to repay it.
template <typename Work>
void Unlocked(const Text& text, const Range& range, Work&& work) {
  // Because the GIL may or may not be held while work runs, work must not touch Python objects or
  // raise Python errors. It leaves its result in variables of the caller, who acts on them
  // afterwards.
  if (!text.MayReleaseGil() || range.nEndPos - range.nPos < kUnlockedLength) {
    work();
    return;
  }
  // Its destructor takes the GIL back however work ends.
  py::gil_scoped_release release;
  work();
}

// One search in the mode PATTERN_SEARCH, PATTERN_AT or PATTERN_WHOLE: a
// Match, or None.
py::object SearchOnce(py::object self, py::handle string, Py_ssize_t nPos, Py_ssize_t nEndPos,
                      int nMode) {
  // Takes self as a Python object because the Match must hold a reference to it, which a plain
  // Pattern& could not give.
  Pattern& pattern = self.cast<Pattern&>();
  const Text text(string.ptr(), "text");
  pattern.CheckKind(text);
  const Range range = Clamp(nPos, nEndPos, text.Size());
  // A reversed range is no error; it simply has no match. It must not reach the engine, where the
  // start would lie past the end.
  if (range.nPos > range.nEndPos) return py::none();
  // Room for the bounds of a pattern of up to seven groups, or more.
  std::size_t fewBounds[16];
  // Allocates nothing unless it is resized, so patterns of up to seven groups (2 + 2 * 7 = 16
  // bounds) search without touching the heap for their bounds.
  std::vector<std::size_t> manyBounds;
  std::size_t* bounds = fewBounds;
  const std::size_t nBounds = static_cast<std::size_t>(pattern.BoundCount());
  if (nBounds > 16) {
    manyBounds.resize(nBounds);
    bounds = manyBounds.data();
  }
  int nResult = 0;
  {
    // The inner block returns the match data to the pool before an error is raised or a Match is
    // built.
    const MatchDataLease md(pattern);
    Unlocked(text, range, [&] {
      // The engine gets the text from its beginning, with endpos as its length and pos as an
      // offset into it. The bounds therefore count from the start of the whole text, and Slice can
      // use them as they are.
      nResult = pattern_search_with(pattern.Compiled(), md.Get(), nMode, text.Data(),
                                    static_cast<std::size_t>(range.nEndPos),
                                    static_cast<std::size_t>(range.nPos), bounds, nBounds);
    });
  }
  // Raised here and not inside the lambda, since setting a Python error needs the GIL.
  if (nResult < 0) ThrowSearchError(nResult);
  if (nResult == PATTERN_NO_MATCH) return py::none();
  MatchObject* pMatch =
      NewMatch(self.ptr(), string.ptr(), range.nPos, range.nEndPos, bounds, pattern.BoundCount());
  if (pMatch == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(pMatch));
}

// The matches of a text one after another, as the library's ForEachMatch
// finds them: each search begins where the last match ended, one byte on
// after an empty match, and none begins at the end of a non-empty text. The
// searches run in batches with the GIL released; a batch grows from one
// search, so that a caller who wants the first match alone pays for one,
// to kMaxBatch. A search that fails ends the batch, and its error is
// raised when the matches before it have been taken.
class MatchCursor {
 public:
  // Holds the text through m_Text but the pattern only by a C++ reference, so the caller must keep
  // the Pattern alive for as long as the cursor.
  MatchCursor(Pattern& pattern, PyObject* pString, Py_ssize_t nPos, Py_ssize_t nEndPos)
      : m_Pattern(pattern), m_Text(pString, "text"), m_nBounds(pattern.BoundCount()) {
    pattern.CheckKind(m_Text);
    const Range range = Clamp(nPos, nEndPos, m_Text.Size());
    m_Range = range;
    m_nNext = static_cast<std::size_t>(range.nPos);
    // A reversed range counts as finished, so Next gives null at once.
    m_bEnded = range.nPos > range.nEndPos;
    // Taken last, because a constructor that throws does not run the destructor: had the text been
    // refused after this point, the match data would not go back to the pool.
    m_md = pattern.TakeMatchData();
  }
  MatchCursor(const MatchCursor&) = delete;
  MatchCursor& operator=(const MatchCursor&) = delete;
  ~MatchCursor() { m_Pattern.GiveBack(m_md); }

  // The bounds of the next match, BoundCount() of them, or null after the
  // last; raises the error of a search that failed.
  const std::size_t* Next() {
    if (m_nTaken == m_nFound) {
      // The exchange clears the code, so the error is raised once. Fill has set m_bEnded along
      // with it, so a later call returns null.
      if (m_nError != 0) ThrowSearchError(std::exchange(m_nError, 0));
      if (m_bEnded) return nullptr;
      Fill();
      // Fill finds nothing only when its first search ended the run, and then m_bEnded is set. The
      // inner call therefore raises the error or returns null, and the recursion goes one level
      // deep.
      if (m_nFound == 0) return Next();
    }
    // Points into m_Bounds, which the next Fill overwrites and may reallocate. Use or copy the
    // bounds before calling Next again.
    return m_Bounds.data() + (m_nTaken++) * static_cast<std::size_t>(m_nBounds);
  }

  const Text& GetText() const { return m_Text; }
  Range GetRange() const { return m_Range; }
  Py_ssize_t BoundCount() const { return m_nBounds; }

 private:
  static constexpr std::size_t kMaxBatch = 256;

  void Fill() {
    const std::size_t nBounds = static_cast<std::size_t>(m_nBounds);
    const std::size_t nLength = static_cast<std::size_t>(m_Range.nEndPos);
    // Sized before the GIL is released, so the loop below writes into room that already exists.
    m_Bounds.resize(m_nBatch * nBounds);
    m_nTaken = m_nFound = 0;
    // The length that decides about the GIL is what remains from m_nNext, so the last stretch of a
    // long text may be searched with the GIL held.
    Unlocked(m_Text, {static_cast<Py_ssize_t>(m_nNext), m_Range.nEndPos}, [&] {
      while (m_nFound < m_nBatch && !m_bEnded) {
        std::size_t* bounds = m_Bounds.data() + m_nFound * nBounds;
        const int nResult = pattern_search_with(m_Pattern.Compiled(), m_md, PATTERN_SEARCH,
                                                m_Text.Data(), nLength, m_nNext, bounds, nBounds);
        if (nResult != PATTERN_MATCH) {
          // No match and failure both end the run, but only a negative code is kept for Next to
          // raise.
          m_nError = nResult < 0 ? nResult : 0;
          m_bEnded = true;
          break;
        }
        ++m_nFound;
        const std::size_t nStart = bounds[0];
        const std::size_t nEnd = bounds[1];
        // A match that reaches the end is the last one, so a pattern that can match nothing does
        // not add an empty match after it.
        m_bEnded = nEnd == nLength;
        // A match at (2, 5) makes the next search begin at 5. An empty match at (4, 4) makes it
        // begin at 5 as well, for from 4 the same empty match would be found again without end.
        m_nNext = nEnd > nStart ? nEnd : nEnd + 1;
      }
    });
    // The batches run 1, 2, 4 and so on up to 256.
    m_nBatch = std::min(m_nBatch * 2, kMaxBatch);
  }

  Pattern& m_Pattern;
  Text m_Text;
  Py_ssize_t m_nBounds;
  Range m_Range{};
  pattern_match_data_t* m_md = nullptr;
  std::size_t m_nNext = 0;
  bool m_bEnded = false;
  int m_nError = 0;
  std::vector<std::size_t> m_Bounds;
  std::size_t m_nFound = 0;
  std::size_t m_nTaken = 0;
  std::size_t m_nBatch = 1;
};

// The iterator that finditer returns.
struct MatchIteratorObject {
  // pPattern is more than a field for the matches: it keeps the Pattern alive that the cursor
  // refers to. The iterator owns pCursor.
  PyObject_HEAD PyObject* pPattern;
  MatchCursor* pCursor;  // null once the matches ran out
};

PyTypeObject* g_pMatchIteratorType = nullptr;

void EndIteration(MatchIteratorObject* pIterator) {
  // Deleting the cursor gives its match data back to the pattern's pool, so pPattern must still be
  // held. A null cursor is allowed, as when an exhausted iterator is destroyed.
  delete pIterator->pCursor;
  pIterator->pCursor = nullptr;
}

PyObject* MatchIteratorNext(PyObject* pSelf) {
  auto* pIterator = reinterpret_cast<MatchIteratorObject*>(pSelf);
  MatchCursor* pCursor = pIterator->pCursor;
  // Null without an exception tells CPython that the iteration is over, so an exhausted iterator
  // stays exhausted.
  if (pCursor == nullptr) return nullptr;
  const std::size_t* bounds = nullptr;
  // CPython calls this directly, so a C++ exception must not leave it; each one becomes a pending
  // Python error.
  try {
    bounds = pCursor->Next();
  } catch (py::error_already_set& error) {
    // The cursor is dropped before the error is restored, so that releasing the text does not run
    // with an exception pending. After a failed search the iterator is finished.
    EndIteration(pIterator);
    error.restore();
    return nullptr;
  } catch (const std::bad_alloc&) {
    EndIteration(pIterator);
    return PyErr_NoMemory();
  }
  if (bounds == nullptr) {
    EndIteration(pIterator);
    return nullptr;
  }
  const Range range = pCursor->GetRange();
  // NewMatch copies the bounds, so the match does not depend on the cursor's buffer, which a later
  // batch overwrites.
  return reinterpret_cast<PyObject*>(NewMatch(pIterator->pPattern, pCursor->GetText().Object(),
                                              range.nPos, range.nEndPos, bounds,
                                              pCursor->BoundCount()));
}

int MatchIteratorTraverse(PyObject* pSelf, visitproc visit, void* arg) {
  auto* pIterator = reinterpret_cast<MatchIteratorObject*>(pSelf);
  Py_VISIT(Py_TYPE(pSelf));
  Py_VISIT(pIterator->pPattern);
  return 0;
}

void MatchIteratorDealloc(PyObject* pSelf) {
  auto* pIterator = reinterpret_cast<MatchIteratorObject*>(pSelf);
  PyTypeObject* pType = Py_TYPE(pSelf);
  PyObject_GC_UnTrack(pSelf);
  // The cursor goes before the pattern, whose pool it returns its match data to. The type's
  // reference is dropped last, after tp_free has been called through it.
  EndIteration(pIterator);
  Py_CLEAR(pIterator->pPattern);
  pType->tp_free(pSelf);
  Py_DECREF(pType);
}

PyType_Slot kMatchIteratorSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(MatchIteratorDealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(MatchIteratorTraverse)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(MatchIteratorNext)},
    {0, nullptr}};

PyType_Spec kMatchIteratorSpec = {
    "patternre.MatchIterator", sizeof(MatchIteratorObject), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    kMatchIteratorSlots};

py::object FindIter(py::object self, py::handle string, Py_ssize_t nPos, Py_ssize_t nEndPos) {
  Pattern& pattern = self.cast<Pattern&>();
  // Made before the iterator, so that a text of the wrong kind or with a NUL raises from finditer
  // itself and not from the first step of the loop.
  auto* pCursor = new MatchCursor(pattern, string.ptr(), nPos, nEndPos);
  MatchIteratorObject* pIterator = PyObject_GC_New(MatchIteratorObject, g_pMatchIteratorType);
  if (pIterator == nullptr) {
    delete pCursor;
    throw py::error_already_set();
  }
  Py_INCREF(self.ptr());
  pIterator->pPattern = self.ptr();
  pIterator->pCursor = pCursor;
  // Tracked once both fields are set, because the collector may visit the iterator from here on.
  PyObject_GC_Track(pIterator);
  return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(pIterator));
}

// The text of group nGroup of a match's bounds, or unset where it took no
// part.
py::object SliceOf(PyObject* pString, const std::size_t* bounds, std::size_t nGroup,
                   py::handle unset) {
  // Does for the engine's size_t bounds what GroupText does for a Match, and throws where that
  // returns null. Any array of start and end pairs will do, so Split and Substitute pass a pair of
  // their own as group 0 to cut out a plain piece of text.
  const std::size_t nStart = bounds[2 * nGroup];
  if (nStart == static_cast<std::size_t>(-1)) return py::reinterpret_borrow<py::object>(unset);
  PyObject* pSlice = Slice(pString, static_cast<Py_ssize_t>(nStart),
                           static_cast<Py_ssize_t>(bounds[2 * nGroup + 1]));
  if (pSlice == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(pSlice);
}

py::object EmptyOfKind(bool bStr) {
  // Text that is not a str gets bytes, a bytearray included, so what is joined on this value is
  // bytes.
  return bStr ? py::object(py::str("")) : py::object(py::bytes(""));
}

py::list FindAll(Pattern& pattern, py::handle string, Py_ssize_t nPos, Py_ssize_t nEndPos) {
  MatchCursor cursor(pattern, string.ptr(), nPos, nEndPos);
  const std::size_t nGroups = pattern.Groups();
  const py::object empty = EmptyOfKind(cursor.GetText().IsStr());
  py::list found;
  while (const std::size_t* bounds = cursor.Next()) {
    if (nGroups <= 1) {
      // nGroups doubles as the group number: 0 without groups, which is the whole match, and 1
      // with a single group, whose text stands alone. Two or more groups give a tuple. A group
      // that took no part gives an empty text, not None.
      found.append(SliceOf(cursor.GetText().Object(), bounds, nGroups, empty));
      continue;
    }
    py::tuple groups(nGroups);
    for (std::size_t i = 0; i < nGroups; ++i)
      groups[i] = SliceOf(cursor.GetText().Object(), bounds, i + 1, empty);
    found.append(std::move(groups));
  }
  return found;
}

py::list Split(Pattern& pattern, py::handle string, Py_ssize_t nMaxSplit) {
  MatchCursor cursor(pattern, string.ptr(), 0, PY_SSIZE_T_MAX);
  const Text& text = cursor.GetText();
  py::list pieces;
  std::size_t nPiece = 0;  // where the next piece begins
  Py_ssize_t nSplits = 0;
  // A limit of 0 or less means no limit.
  while (nMaxSplit <= 0 || nSplits < nMaxSplit) {
    const std::size_t* bounds = cursor.Next();
    if (bounds == nullptr) break;
    // Splitting "a,b" at "," finds the match (1, 2): the piece is (0, 1), "a", and the next begins
    // at 2. The rest after the loop is (2, 3), "b".
    const std::size_t piece[2] = {nPiece, bounds[0]};
    pieces.append(SliceOf(text.Object(), piece, 0, py::none()));
    // The groups of the separator go between the pieces, with None for one that took no part.
    for (std::size_t i = 1; i <= pattern.Groups(); ++i)
      pieces.append(SliceOf(text.Object(), bounds, i, py::none()));
    nPiece = bounds[1];
    ++nSplits;
  }
  // Added even when it is empty, so a text without a match comes back as a list of one piece.
  const std::size_t rest[2] = {nPiece, static_cast<std::size_t>(text.Size())};
  pieces.append(SliceOf(text.Object(), rest, 0, py::none()));
  return pieces;
}

// A template of re's sub: runs of text and references to groups, in re's
// numbering, where 0 is the whole match.
struct Template {
  // Either a literal or a group. Which one is told by literal alone, since nGroup is 0 both for a
  // literal and for the whole match.
  struct Piece {
    py::object literal;  // null for a group
    std::size_t nGroup;
  };
  std::vector<Piece> pieces;
};

bool IsOctal(Py_UCS4 ch) {
  return ch >= '0' && ch <= '7';
}

bool IsDigit(Py_UCS4 ch) {
  return ch >= '0' && ch <= '9';
}

bool IsAsciiLetter(Py_UCS4 ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// Reads a template by re's rules: \g<N> and \N (one or two digits) name
// group N, \0 and three octal digits give a character, \a \b \f \n \r \t \v
// and \\ the usual ones, a backslash before any other ASCII letter is an
// error, and before anything else stays as it stands.
Template ParseTemplate(const std::u32string& source, bool bStr, std::size_t nGroups,
                       PyObject* pSource) {
  Template parsed;
  std::u32string run;
  // Turns the characters gathered so far into one literal. It runs before each group and at the
  // end, so a stretch of plain text and escapes becomes a single piece, and an empty stretch none.
  const auto flush = [&] {
    if (run.empty()) return;
    PyObject* pRun = nullptr;
    if (bStr) {
      pRun = PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, run.data(),
                                       static_cast<Py_ssize_t>(run.size()));
    } else {
      std::string bytes;
      // The cast loses nothing: a bytes template is widened from single bytes, and the escapes
      // below give at most 0377.
      for (const char32_t ch : run) bytes += static_cast<char>(ch);
      pRun = PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    }
    if (pRun == nullptr) throw py::error_already_set();
    parsed.pieces.push_back({py::reinterpret_steal<py::object>(pRun), 0});
    run.clear();
  };
  const auto addGroup = [&](std::size_t nGroup, std::size_t nAt) {
    // Checked while the template is read, so AppendExpansion can index the bounds without a test.
    // Group 0 always passes.
    if (nGroup > nGroups)
      ThrowPatternError("invalid group reference " + std::to_string(nGroup), pSource, nAt);
    flush();
    parsed.pieces.push_back({py::object(), nGroup});
  };
  const std::size_t nLength = source.size();
  for (std::size_t i = 0; i < nLength; ++i) {
    if (source[i] != '\\') {
      run += source[i];
      continue;
    }
    // Errors report the position of the backslash, while i moves on through the escape.
    const std::size_t nAt = i;
    if (i + 1 == nLength) ThrowPatternError("bad escape (end of pattern)", pSource, nAt);
    const Py_UCS4 ch = source[++i];
    if (ch == 'g') {
      const std::size_t nClose = source.find('>', i);
      if (i + 1 >= nLength || source[i + 1] != '<' || nClose == std::u32string::npos)
        ThrowPatternError("missing group name", pSource, nAt);
      std::size_t nGroup = 0;
      bool bNumber = nClose > i + 2;
      for (std::size_t j = i + 2; j < nClose && bNumber; ++j) {
        // Stopping once the number exceeds the group count keeps it from overflowing. With three
        // groups, \g<12> is read to its end and refused by addGroup, while \g<999> stops at its
        // second digit and is reported as a bad name. \g<> is empty and is refused as well.
        bNumber = IsDigit(source[j]) && nGroup <= nGroups;
        nGroup = nGroup * 10 + (source[j] - '0');
      }
      if (!bNumber) ThrowPatternError("bad or unknown group name", pSource, nAt);
      addGroup(nGroup, nAt);
      // Leaves i on the '>', and the loop's own step moves past it.
      i = nClose;
    } else if (ch == '0') {
      Py_UCS4 nCode = 0;
      // At most two more octal digits are taken: \012 gives 1 and then 1 * 8 + 2 = 10, a newline.
      // In \08 the 8 is not octal, so the result is a NUL followed by the text 8.
      for (int n = 0; n < 2 && i + 1 < nLength && IsOctal(source[i + 1]); ++n)
        nCode = nCode * 8 + (source[++i] - '0');
      run += nCode;
    } else if (IsDigit(ch)) {
      // Three octal digits win over a group number: \101 is 64 + 0 + 1 = 65, the letter A. \400
      // would be 256, too large for a byte, and is refused.
      if (i + 2 < nLength && IsOctal(ch) && IsOctal(source[i + 1]) && IsOctal(source[i + 2])) {
        const Py_UCS4 nCode = (ch - '0') * 64 + (source[i + 1] - '0') * 8 + (source[i + 2] - '0');
        if (nCode > 0377)
          ThrowPatternError("octal escape value outside of range 0-0o377", pSource, nAt);
        run += nCode;
        i += 2;
        continue;
      }
      std::size_t nGroup = ch - '0';
      // A second digit is always taken into the number. With three groups, \12 is an error and not
      // group 1 followed by a 2; \g<1>2 writes that.
      if (i + 1 < nLength && IsDigit(source[i + 1])) nGroup = nGroup * 10 + (source[++i] - '0');
      addGroup(nGroup, nAt);
    } else {
      // Pairs of the character after the backslash and the one it stands for. The loop steps by
      // two, so it compares only the first of each pair.
      static const char kEscapes[] = "a\ab\bf\fn\nr\rt\tv\v\\\\";
      const char* pEscape = nullptr;
      for (const char* p = kEscapes; *p != '\0' && pEscape == nullptr; p += 2)
        if (static_cast<Py_UCS4>(*p) == ch) pEscape = p + 1;
      if (pEscape != nullptr) {
        run += static_cast<Py_UCS4>(*pEscape);
      } else if (IsAsciiLetter(ch)) {
        ThrowPatternError(std::string("bad escape \\") + static_cast<char>(ch), pSource, nAt);
      } else {
        // \. stays as two characters, backslash and dot.
        run += '\\';
        run += ch;
      }
    }
  }
  flush();
  return parsed;
}

// A replacement template of the pattern's kind, str or bytes-like.
Template ReadTemplate(const Pattern& pattern, py::handle repl) {
  // The template must be of the pattern's kind, which is also the text's kind, as CheckKind sees
  // to.
  const bool bStr = PyUnicode_Check(pattern.Source().ptr());
  if ((PyUnicode_Check(repl.ptr()) != 0) != bStr)
    Throw(PyExc_TypeError, bStr ? "expected a str template for a str pattern"
                                : "expected a bytes-like template for a bytes pattern");
  if (bStr) {
    // Copied at four bytes a character, so a str template may hold characters above U+00FF, which
    // a pattern or text may not. The copy comes from Python's allocator and has to go back through
    // PyMem_Free.
    Py_UCS4* pChars = PyUnicode_AsUCS4Copy(repl.ptr());
    if (pChars == nullptr) throw py::error_already_set();
    const std::u32string source(pChars, pChars + PyUnicode_GET_LENGTH(repl.ptr()));
    PyMem_Free(pChars);
    return ParseTemplate(source, true, pattern.Groups(), repl.ptr());
  }
  const py::object bytes = py::reinterpret_steal<py::object>(PyBytes_FromObject(repl.ptr()));
  if (!bytes) throw py::error_already_set();
  // Read as unsigned, so that the byte 0xE9 widens to 0xE9; through a signed char it would turn
  // into a huge code.
  const auto* p = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(bytes.ptr()));
  return ParseTemplate(std::u32string(p, p + PyBytes_GET_SIZE(bytes.ptr())), false,
                       pattern.Groups(), repl.ptr());
}

// Appends the template filled for a match of pString; a group that took no
// part inserts nothing.
void AppendExpansion(py::list& out, const Template& parsed, PyObject* pString,
                     const std::size_t* bounds, const py::object& empty) {
  for (const Template::Piece& piece : parsed.pieces) {
    if (piece.literal)
      out.append(piece.literal);
    else
      out.append(SliceOf(pString, bounds, piece.nGroup, empty));
  }
}

py::object Join(const py::list& pieces, const py::object& empty) {
  // The join method of str or bytes makes the result in one step. For bytes it also accepts the
  // bytearray or memoryview pieces that Slice can give.
  return empty.attr("join")(pieces);
}

// The text with its matches, the first nCount where nCount is above 0,
// replaced by repl, a template or a function of the Match; and how many were.
std::pair<py::object, Py_ssize_t> Substitute(py::object self, py::handle repl, py::handle string,
                                             Py_ssize_t nCount) {
  Pattern& pattern = self.cast<Pattern&>();
  const bool bCallable = PyCallable_Check(repl.ptr()) != 0;
  // Read once, before any search, so a bad template raises even when the text has no match.
  const Template parsed = bCallable ? Template() : ReadTemplate(pattern, repl);
  MatchCursor cursor(pattern, string.ptr(), 0, PY_SSIZE_T_MAX);
  const Text& text = cursor.GetText();
  const py::object empty = EmptyOfKind(text.IsStr());
  py::list out;
  std::size_t nCopied = 0;  // where the text not yet in out begins
  Py_ssize_t nReplaced = 0;
  while (nCount <= 0 || nReplaced < nCount) {
    const std::size_t* bounds = cursor.Next();
    if (bounds == nullptr) break;
    const std::size_t between[2] = {nCopied, bounds[0]};
    // Skips the empty stretch between adjacent matches. Replacing b by X in "abc" appends (0, 1),
    // "a", then "X", sets nCopied to 2, and the rest adds "c": "aXc".
    if (bounds[0] > nCopied) out.append(SliceOf(text.Object(), between, 0, empty));
    if (bCallable) {
      const Range range = cursor.GetRange();
      MatchObject* pMatch = NewMatch(self.ptr(), string.ptr(), range.nPos, range.nEndPos, bounds,
                                     cursor.BoundCount());
      if (pMatch == nullptr) throw py::error_already_set();
      const py::object match =
          py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(pMatch));
      // The function may itself search with this pattern: the cursor keeps its own match data and
      // bounds, so a nested search takes others.
      py::object replacement = py::reinterpret_borrow<py::object>(repl)(match);
      // For a bytes-like text the result must be bytes; a bytearray is refused.
      const bool bOfKind =
          text.IsStr() ? PyUnicode_Check(replacement.ptr()) : PyBytes_Check(replacement.ptr());
      if (!bOfKind)
        Throw(PyExc_TypeError,
              text.IsStr() ? "the function must return a str" : "the function must return bytes");
      out.append(replacement);
    } else {
      AppendExpansion(out, parsed, text.Object(), bounds, empty);
    }
    nCopied = bounds[1];
    ++nReplaced;
  }
  const std::size_t rest[2] = {nCopied, static_cast<std::size_t>(text.Size())};
  out.append(SliceOf(text.Object(), rest, 0, empty));
  return {Join(out, empty), nReplaced};
}

PyObject* MatchExpand(PyObject* pSelf, PyObject* pTemplate) {
  auto* pMatch = reinterpret_cast<MatchObject*>(pSelf);
  // CPython calls this directly, so no C++ exception may get out. std::exception is the base of
  // the other two and has to be caught last, or Python errors would lose their type.
  try {
    const Pattern& pattern = py::handle(pMatch->pPattern).cast<const Pattern&>();
    const Template parsed = ReadTemplate(pattern, pTemplate);
    std::vector<std::size_t> bounds(static_cast<std::size_t>(Py_SIZE(pMatch)));
    // The cast turns -1 back into the largest size_t, the mark by which SliceOf knows a group that
    // took no part.
    for (std::size_t i = 0; i < bounds.size(); ++i)
      bounds[i] = static_cast<std::size_t>(pMatch->bounds[i]);
    const py::object empty = EmptyOfKind(PyUnicode_Check(pMatch->pString) != 0);
    py::list out;
    AppendExpansion(out, parsed, pMatch->pString, bounds.data(), empty);
    return Join(out, empty).release().ptr();
  } catch (py::error_already_set& error) {
    error.restore();
    return nullptr;
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
    return nullptr;
  }
}

py::object ReduceArgs(const Pattern& pattern) {
  const Limits& limits = pattern.GetLimits();
  // The order must be that of Pattern's constructor arguments, because __reduce__ calls Pattern
  // with this tuple to rebuild it. Equality and hash use the same tuple and so agree with each
  // other.
  return py::make_tuple(pattern.Source(), pattern.Flags(), pattern.Syntax(), limits.maxSteps,
                        limits.maxStackBytes, limits.maxMemoBytes, limits.maxDfaBytes);
}

py::object MakeType(PyType_Spec* pSpec, PyTypeObject** ppType) {
  PyObject* pType = PyType_FromSpec(pSpec);
  if (pType == nullptr) throw py::error_already_set();
  *ppType = reinterpret_cast<PyTypeObject*>(pType);
  // Adds a second reference for the module's attribute. The one from PyType_FromSpec stays with
  // *ppType, so the type outlives a deletion of the attribute.
  return py::reinterpret_borrow<py::object>(pType);
}

}  // namespace
}  // namespace patternre

PYBIND11_MODULE(_patternre, m) {
  using namespace patternre;
  m.doc() = "The pattern engine's C API as a module shaped like re; see patternre.";
  g_pError = PyErr_NewExceptionWithDoc(
      "patternre.error",
      "A pattern that does not compile: msg, pattern and pos tell why and where.", PyExc_Exception,
      nullptr);
  g_pLimitError = PyErr_NewExceptionWithDoc("patternre.LimitError",
                                            "A search that a limit (max_steps and the rest) ended.",
                                            PyExc_RuntimeError, nullptr);
  if (g_pError == nullptr || g_pLimitError == nullptr) throw py::error_already_set();
  m.attr("error") = py::handle(g_pError);
  m.attr("LimitError") = py::handle(g_pLimitError);
  // Fills the type pointer that AllocateMatch uses, so it has to happen before any search can run.
  m.attr("Match") = MakeType(&kMatchSpec, &g_pMatchType);
  m.attr("MatchIterator") = MakeType(&kMatchIteratorSpec, &g_pMatchIteratorType);
  m.attr("IGNORECASE") = kIgnoreCase;
  m.attr("engine_version") = pattern_version();

  // The default endpos; Clamp brings it down to the length of the text.
  constexpr Py_ssize_t kEnd = PY_SSIZE_T_MAX;
  py::class_<Pattern>(m, "Pattern", "A compiled pattern; patternre.compile makes one.")
      .def(py::init([](py::object source, int nFlags, std::string syntax, py::object maxSteps,
                       py::object maxStackBytes, py::object maxMemoBytes, py::object maxDfaBytes) {
             // pybind11 takes ownership of the new Pattern and deletes it with its Python object.
             return new Pattern(std::move(source), nFlags, std::move(syntax),
                                {std::move(maxSteps), std::move(maxStackBytes),
                                 std::move(maxMemoBytes), std::move(maxDfaBytes)});
           }),
           py::arg("pattern"), py::arg("flags") = 0, py::arg("syntax") = "dialect",
           py::arg("max_steps") = py::none(), py::arg("max_stack_bytes") = py::none(),
           py::arg("max_memo_bytes") = py::none(), py::arg("max_dfa_bytes") = py::none())
      .def(
          "search",
          [](py::object self, py::handle string, Py_ssize_t nPos, Py_ssize_t nEndPos) {
            return SearchOnce(std::move(self), string, nPos, nEndPos, PATTERN_SEARCH);
          },
          py::arg("string"), py::arg("pos") = 0, py::arg("endpos") = kEnd,
          "The first match at pos or after it, or None.")
      .def(
          "match",
          [](py::object self, py::handle string, Py_ssize_t nPos, Py_ssize_t nEndPos) {
            return SearchOnce(std::move(self), string, nPos, nEndPos, PATTERN_AT);
          },
          py::arg("string"), py::arg("pos") = 0, py::arg("endpos") = kEnd,
          "The match that starts at pos, or None.")
      .def(
          "fullmatch",
          [](py::object self, py::handle string, Py_ssize_t nPos, Py_ssize_t nEndPos) {
            return SearchOnce(std::move(self), string, nPos, nEndPos, PATTERN_WHOLE);
          },
          py::arg("string"), py::arg("pos") = 0, py::arg("endpos") = kEnd,
          "The match that spans the text from pos to endpos, or None.")
      .def("finditer", &FindIter, py::arg("string"), py::arg("pos") = 0, py::arg("endpos") = kEnd,
           "An iterator over the matches, one after another.")
      .def("findall", &FindAll, py::arg("string"), py::arg("pos") = 0, py::arg("endpos") = kEnd,
           "The matches' texts, or their groups' where the pattern has groups.")
      .def(
          "sub",
          [](py::object self, py::handle repl, py::handle string, Py_ssize_t nCount) {
            return Substitute(std::move(self), repl, string, nCount).first;
          },
          py::arg("repl"), py::arg("string"), py::arg("count") = 0,
          "The text with its matches replaced by repl, a template or a function of the Match.")
      .def(
          "subn",
          [](py::object self, py::handle repl, py::handle string, Py_ssize_t nCount) {
            auto [text, nReplaced] = Substitute(std::move(self), repl, string, nCount);
            return py::make_tuple(std::move(text), nReplaced);
          },
          py::arg("repl"), py::arg("string"), py::arg("count") = 0,
          "sub's text and how many matches it replaced.")
      .def("split", &Split, py::arg("string"), py::arg("maxsplit") = 0,
           "The pieces between the matches, with each match's groups between them.")
      .def_property_readonly("pattern", [](const Pattern& p) { return p.Source(); })
      .def_property_readonly("flags", &Pattern::Flags)
      .def_property_readonly("groups", &Pattern::Groups)
      .def_property_readonly("groupindex", [](const Pattern&) { return py::dict(); })
      .def_property_readonly("syntax", &Pattern::Syntax)
      .def_property_readonly("parsed_length", &Pattern::ParsedLength,
                             "The bytes of the pattern that compiled: less than its length where "
                             "a stray ')', ']' or '}' ended it.")
      .def("__reduce__",
           [](const Pattern& p) { return py::make_tuple(py::type::of<Pattern>(), ReduceArgs(p)); })
      .def("__copy__", [](py::object self) { return self; })
      .def("__deepcopy__", [](py::object self, py::handle) { return self; })
      .def("__eq__",
           [](const Pattern& p, py::handle other) {
             if (!py::isinstance<Pattern>(other)) return false;
             // The limits count too, so a pattern given a limit differs from one left at None,
             // even if the library's default has the same value.
             return ReduceArgs(p).equal(ReduceArgs(other.cast<const Pattern&>()));
           })
      .def("__hash__", [](const Pattern& p) { return py::hash(ReduceArgs(p)); })
      .def("__repr__", [](const Pattern& p) {
        std::string repr = "patternre.compile(" + py::repr(p.Source()).cast<std::string>();
        // Flags and syntax appear only when they are not the defaults, and limits do not appear,
        // so patterns that compare unequal can look the same here.
        if (p.Flags() != 0) repr += ", patternre.IGNORECASE";
        if (p.Syntax() != "dialect")
          repr += ", syntax=" + py::repr(py::str(p.Syntax())).cast<std::string>();
        return repr + ")";
      });
}
