// The Python module `rarizav`: machines of the library's API (src/api) and
// the assembler of tools/lib, for scripts. A thin entry like the command
// line: every run is the library's, so a machine gives what a rarizav
// process gives. The interpreter's lock is let go while a machine runs or
// a source is assembled, so machines on several threads run at once; the
// functions a script gives for input and output take it back while they
// are called.
//
// Python's exceptions stay on this side: the simulator below has none, so
// an exception raised by a script's function is kept, the run is asked to
// stop, and the exception is raised again when the call returns.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/rarizav.h"
#include "assembler.h"

namespace py = pybind11;

namespace {

const char module_doc[] = R"(Machines of the QOXU simulator in this process, and its assembler.

A Machine loads a QXO object file (from a path or from bytes), runs it to
its end as the rarizav command line does, or a stop at a time, and lets
the caller read and change its registers and memory. Each machine is
independent of the others, so several can run at once on several threads
(the interpreter's lock is released while one runs), each giving exactly
what a separate rarizav process would give.

    import rarizav
    obj, messages = rarizav.assemble(open("hello.qxs").read())
    m = rarizav.Machine(obj, name="hello")
    assert m.run() == 0
    print(m.stdout.decode())
)";

// What a machine's call stopped with, for Python.
struct py_stop {
  // Held by value: a Stop that a script keeps does not change when its machine is called again,
  // and it may outlive the machine.
  rarizav::stop stop;
};

const char running_elsewhere[] = "the machine is already running on another thread";

// The callables a script gave, and the exception one of them raised.
struct script_functions {
  // Each stays a null handle until make_machine stores a callable in it. The library is given the
  // matching function pointer in the same step, so a null one is not called.
  py::object stdin_function, stdout_function, stderr_function, trace_function;
  // Null at first and None once an exception has been delivered. Both mean that nothing is
  // waiting, so the tests on it look for both.
  py::object raised;   // an exception kept until the call returns
  // Null until make_machine has the machine; keep_raised tests it before asking for a stop.
  rarizav::machine* machine = nullptr;

  // Keeps the exception being handled and asks the run to stop.
  void keep_raised(py::error_already_set& e) {
    // The first exception wins. The run stops only a little later, and a function called again
    // before then may raise once more; that later exception is dropped, so the script sees the one
    // that began the trouble.
    if (raised.is_none() || !raised) raised = e.value();
    if (machine != nullptr) rarizav::request_stop(*machine);
  }
};

// The member is chosen at compile time because the library's sink has room for one plain function
// pointer and one context pointer. Each instance is such a function, and all of them share the
// same script_functions as context.
template <py::object script_functions::*which>
void write_to_script(void* context, const char* bytes, std::size_t size) {
  script_functions& f = *static_cast<script_functions*>(context);
  // The simulator calls this from inside without_lock, where the interpreter's lock is not held.
  // It must be taken before any Python object is touched, and that includes building the bytes
  // object.
  py::gil_scoped_acquire lock;
  try {
    (f.*which)(py::bytes(bytes, size));
  } catch (py::error_already_set& e) {
    // The exception ends here instead of unwinding through the library. without_lock raises it
    // again once the run has returned.
    f.keep_raised(e);
  }
}

// Input for the machine from the script's callable. The result is the number of bytes put in
// `bytes`, at most `room`; 0 stands for the end of the input, and that is also what the machine
// gets when the callable raised.
std::size_t read_from_script(void* context, char* bytes, std::size_t room) {
  script_functions& f = *static_cast<script_functions*>(context);
  // Declared ahead of the Python objects below, so they drop their references before the lock is
  // given back.
  py::gil_scoped_acquire lock;
  try {
    py::object got = f.stdin_function(room);
    if (got.is_none()) return 0;
    // A str is taken as its UTF-8 bytes, so it may need more room than it has characters: five
    // accented Latin letters take ten bytes.
    std::string text = py::isinstance<py::str>(got) ? got.cast<std::string>() : std::string(got.cast<py::bytes>());
    // The copy is cut at the room offered and the rest is not kept for the next call. With room
    // for 4 bytes, an answer of 10 passes on the first 4, so the callable must respect the size it
    // is given.
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(bytes, text.data(), n);
    return n;
  } catch (py::error_already_set& e) {
    f.keep_raised(e);
    return 0;
  }
}

// A str gives its UTF-8 encoding, a bytes object its bytes unchanged. The result is a C++ copy,
// which can be used after the interpreter's lock is let go.
std::string bytes_of(const py::handle& data) {
  if (py::isinstance<py::str>(data)) return data.cast<std::string>();
  return std::string(py::bytes(py::reinterpret_borrow<py::object>(data)));
}

struct py_machine {
  // Declared before the machine so that it is destroyed after it: closing the machine's streams
  // may still reach a callback whose context is this record. It lives on the heap, so the address
  // handed out as context stays the same as long as the py_machine does.
  std::unique_ptr<script_functions> functions = std::make_unique<script_functions>();
  rarizav::machine_ptr machine;
  // Set while a call runs the machine; a second thread that tries to run
  // it meanwhile is refused.
  std::atomic<bool> busy{false};

  // The machine, for a call that does not run it; refused while another
  // thread runs it.
  rarizav::machine& m() {
    // The caller holds the interpreter's lock, and a thread needs that lock to start a run, so the
    // answer stays true until the caller lets the lock go. A script's function that calls back
    // into its own machine during a run is refused here too; only stop() goes round this test.
    if (busy.load()) throw std::runtime_error(running_elsewhere);
    return *machine;
  }
};

// Runs `call` on the machine without the interpreter's lock, then raises
// what a script's function raised meanwhile.
template <class Call>
auto without_lock(py_machine& pm, Call call) {
  // Refuses a busy machine before the flag is touched. Were releaser made first, a refused call
  // would clear the flag of the run that is still going on.
  rarizav::machine& machine = pm.m();
  // Test and claim in one atomic step, so that of two callers just one gets the machine.
  if (pm.busy.exchange(true)) throw std::runtime_error(running_elsewhere);
  // Clears the flag on every way out, the throws below included; otherwise one exception would
  // leave the machine refused for good. It is destroyed last, after the kept exception has been
  // taken out of the record.
  struct release_busy {
    std::atomic<bool>& busy;
    ~release_busy() { busy.store(false); }
  } releaser{pm.busy};
  // The inner function bounds the time without the lock: the lock is taken back as it returns,
  // before the Python objects below are looked at. `call` and the making of its result happen
  // without the lock, so neither may touch Python objects; the callers pass and return plain C++
  // values.
  auto result = [&] {
    py::gil_scoped_release unlocked;
    return call(machine);
  }();
  // Checked after the result is complete. When a function raised, that result is dropped and the
  // script gets its own exception; the machine still has the stop on record, as last_stop.
  if (pm.functions->raised && !pm.functions->raised.is_none()) {
    // Moved out and reset before the throw, so the same exception is not raised a second time by
    // the machine's next call.
    py::object e = std::move(pm.functions->raised);
    pm.functions->raised = py::none();
    // Puts the original exception object back as Python's current error, with its own type and
    // traceback; error_already_set then picks that error up. `e` holds the reference until this is
    // done.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e.ptr())), e.ptr());
    throw py::error_already_set();
  }
  return result;
}

// An output: kept when None, else given to the callable.
rarizav::output_sink sink_for(const py::object& given, py::object& kept_function, script_functions& f,
                              void (*write)(void*, const char*, std::size_t)) {
  // Left with neither stream nor function, a sink makes the library keep what is written, for the
  // stdout, stderr and trace properties.
  rarizav::output_sink sink;
  if (given.is_none()) return sink;
  // Tested here so that a wrong argument fails in the constructor and not at the machine's first
  // output.
  if (!PyCallable_Check(given.ptr())) throw py::type_error("an output must be None or a callable taking bytes");
  // This reference keeps the callable alive as long as the machine, even if the script drops its
  // own.
  kept_function = given;
  sink.write = write;
  sink.context = &f;
  return sink;
}

// Turns the constructor's arguments into a machine_setup, creates the machine and starts it. Wrong
// arguments raise before there is a machine; a start that fails raises nothing and is left for
// last_stop, and an exception from a script's function during the start comes out of the
// constructor.
std::unique_ptr<py_machine> make_machine(py::object program, std::vector<std::string> args, py::object stdin_data,
                                         std::vector<std::string> options, py::object stdout_to,
                                         py::object stderr_to, py::object trace, std::optional<std::string> name,
                                         std::size_t memory_limit, std::uint32_t trace_count,
                                         std::uint32_t trace_exceptions, bool trace_register_stack,
                                         std::optional<int> source_listing, bool statistics, bool profile,
                                         std::optional<int> profile_listing, bool interactive,
                                         bool interact_after_halt, int line_buffer_size,
                                         std::int64_t local_ring_size, std::string stdin_file,
                                         std::string dump_file) {
  auto pm = std::make_unique<py_machine>();
  script_functions& f = *pm->functions;
  rarizav::machine_setup setup;
  // Objects of these types are the program itself; anything else is taken as a path. The order
  // matters because os.fspath also lets bytes through, and they would then be read as a file name.
  if (py::isinstance<py::bytes>(program) || py::isinstance<py::bytearray>(program) ||
      py::isinstance<py::memoryview>(program)) {
    const std::string bytes = py::bytes(program);
    setup.object = std::vector<unsigned char>(bytes.begin(), bytes.end());
    setup.program = name.value_or("program");
  } else {
    // os.fspath takes a str or an object such as pathlib.Path, and raises TypeError for anything
    // else, for example a number.
    setup.program = py::str(py::module_::import("os").attr("fspath")(program)).cast<std::string>();
    if (name) throw py::value_error("name= is for a program given as bytes; a file is named by its path");
  }
  setup.arguments = std::move(args);
  setup.words = std::move(options);
  // None leaves the input without bytes, the same as an empty bytes object.
  if (stdin_data.is_none()) {
  } else if (PyCallable_Check(stdin_data.ptr())) {
    // Stored for its reference: the library is given only the address of the record, and
    // read_from_script finds the callable there.
    f.stdin_function = stdin_data;
    setup.input.read = read_from_script;
    setup.input.context = &f;
  } else {
    setup.input.bytes = bytes_of(stdin_data);
  }
  setup.out = sink_for(stdout_to, f.stdout_function, f, write_to_script<&script_functions::stdout_function>);
  setup.err = sink_for(stderr_to, f.stderr_function, f, write_to_script<&script_functions::stderr_function>);
  // A bool is looked at before the general case, since True is not callable and sink_for would
  // reject it. True sets an empty sink, so the trace is kept apart; False leaves setup.trace
  // unset, and like None it lets the trace go to standard output.
  if (py::isinstance<py::bool_>(trace)) {
    if (trace.cast<bool>()) setup.trace = rarizav::output_sink{};
  } else if (!trace.is_none()) {
    setup.trace = sink_for(trace, f.trace_function, f, write_to_script<&script_functions::trace_function>);
  }
  setup.memory_limit = memory_limit;
  // The library turns these values into option words and puts them ahead of `options`, then the
  // program and its arguments. With trace_count=10, trace_exceptions=255 and options=["-s"] the
  // words begin -t10 -eff -s. Zero, false and empty values add no word; the two listing gaps are
  // optional values so that a gap of 0 can still be asked for, as -l0.
  rarizav::options& o = setup.values;
  o.trace_count = trace_count;
  o.trace_exceptions = trace_exceptions;
  o.trace_register_stack = trace_register_stack;
  o.source_listing = source_listing;
  o.statistics = statistics;
  o.profile = profile;
  o.profile_listing = profile_listing;
  o.interactive = interactive;
  o.interact_after_halt = interact_after_halt;
  o.line_buffer_size = line_buffer_size;
  o.local_ring_size = local_ring_size;
  o.stdin_file = std::move(stdin_file);
  o.dump_file = std::move(dump_file);
  pm->machine = rarizav::create(std::move(setup));
  // Set before the start, because the start may already write through a script's function, and an
  // exception there needs the machine to ask for the stop.
  f.machine = pm->machine.get();
  // The start goes the same way as a run: without the interpreter's lock, and with an exception
  // from a script's function raised afterwards. Its stop is dropped here because the library
  // records it as the last one.
  without_lock(*pm, [](rarizav::machine& m) { return rarizav::start(m); });
  return pm;
}

// None while the run can still go on, for instance after a breakpoint or a limit, so that a script
// cannot take such a stop for exit code 0.
py::object exit_code_of(const rarizav::stop& s) {
  if (s.reason != rarizav::stop_reason::ended && s.reason != rarizav::stop_reason::failed) return py::none();
  return py::int_(rarizav::exit_status(s.exit_code));
}

// Gives for example <Stop breakpoint after 12 instructions> or <Stop ended after 40 instructions,
// exit code 0>.
std::string stop_repr(const py_stop& s) {
  std::string text = "<Stop ";
  text += rarizav::reason_name(s.stop.reason);
  text += " after " + std::to_string(s.stop.instructions) + " instructions";
  if (s.stop.reason == rarizav::stop_reason::ended || s.stop.reason == rarizav::stop_reason::failed)
    text += ", exit code " + std::to_string(rarizav::exit_status(s.stop.exit_code));
  // Python's repr quotes and escapes the message, so one of several lines still makes a single
  // line here.
  if (!s.stop.message.empty()) text += ": " + py::repr(py::str(s.stop.message)).cast<std::string>();
  return text + ">";
}

// An unknown name, or a number out of range such as $256, comes back from the library without a
// value and becomes a KeyError, as for a dict.
std::uint64_t register_of(py_machine& pm, const std::string& name) {
  std::optional<std::uint64_t> v = rarizav::register_value(pm.m(), name);
  if (!v) throw py::key_error("no register is named '" + name + "'");
  return *v;
}

// The library's changing calls answer with the reason they could not be done, or an empty string
// on success. This turns a reason into a ValueError.
void check(const std::string& why_not) {
  if (!why_not.empty()) throw py::value_error(why_not);
}

// Works on local data only, so it needs no busy flag and several threads may assemble at once.
// Errors in the source do not raise: they are returned as messages. An exception from the include
// function does raise.
py::tuple assemble(const std::string& source, const std::string& name, bool symbol_table,
                   bool resolve_forward, std::uint32_t time_stamp, py::object include) {
  assembly_options options;
  options.source_name = name;
  options.symbol_table = symbol_table;
  options.resolve_forward = resolve_forward;
  options.time_stamp = time_stamp;
  // What the include callback needs, passed through the assembler as a plain pointer. It lives in
  // this call's frame, which lasts until assemble_text has returned.
  struct include_context {
    py::object include;
    py::object raised;
  } context{include, py::none()};
  // Without an include argument no callback is set, and the assembler itself deals with an
  // INCLUDE.
  if (!include.is_none()) {
    options.include_context = &context;
    options.read_include = [](void* c, const std::string& file) {
      include_context& ic = *static_cast<include_context*>(c);
      included_file result;
      // Called from inside assemble_text, which runs without the interpreter's lock.
      py::gil_scoped_acquire lock;
      try {
        // A dict is asked through get, which gives None for a missing name where indexing would
        // raise KeyError. A missing name and a callable that returns None therefore take the same
        // path below.
        py::object got = py::isinstance<py::dict>(ic.include) ? ic.include.attr("get")(file) : ic.include(file);
        if (got.is_none()) {
          result.reason = "no such file";
        } else {
          result.ok = true;
          result.bytes = bytes_of(got);
        }
      } catch (py::error_already_set& e) {
        // Only the first exception is kept. The assembler is not stopped: it is told that this
        // file could not be read and goes on, and may ask for further files.
        if (ic.raised.is_none()) ic.raised = e.value();
        result.reason = "the include function raised an exception";
      }
      return result;
    };
  }
  // Declared outside the block so that it outlives the unlocked part; it is turned into Python
  // objects only after the lock is back.
  assembly_result result;
  {
    py::gil_scoped_release unlocked;
    result = assemble_text(source, options);
  }
  // An exception of the include function takes precedence over the result: the object and the
  // messages, among them the one it caused, are dropped.
  if (!context.raised.is_none()) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(context.raised.ptr())), context.raised.ptr());
    throw py::error_already_set();
  }
  py::list messages;
  for (const std::string& e : result.shown_errors) messages.append(py::str(e));
  return py::make_tuple(py::bytes(reinterpret_cast<const char*>(result.object.data()), result.object.size()),
                        messages);
}

}  // namespace

PYBIND11_MODULE(rarizav, module) {
  module.doc() = module_doc;

  py::class_<py_stop>(module, "Stop", R"(Why a call of a Machine stopped.

reason: "ready", "halted", "refused", "breakpoint", "interval" (rI reached
zero), "interrupted" (Machine.stop or the interrupt key), "limit", "ended"
(the run is over), "failed" (a fatal end: a bad or missing object file, a
panic, the usage text, ...), "prompt" (a debugger command that let nothing
run) or "stepped" (the debugger's n done, or o or f at their return).)")
      .def_property_readonly("reason", [](const py_stop& s) { return rarizav::reason_name(s.stop.reason); },
                             "The reason, as a string.")
      .def_property_readonly("instructions", [](const py_stop& s) { return s.stop.instructions; },
                             "Instruction cycles the call performed (the inserted UNSAVE and "
                             "instructions that RESUME inserts count one each).")
      .def_property_readonly("address", [](const py_stop& s) { return s.stop.address; },
                             "The instruction that made the stop (halted, refused, breakpoint, interval, stepped) "
                             "or during which the run failed; 0 otherwise.")
      .def_property_readonly("exit_code", [](const py_stop& s) { return exit_code_of(s.stop); },
                             "For ended and failed, the exit status a rarizav process would give "
                             "(0 to 255, as subprocess reports it); else None.")
      .def_property_readonly("message", [](const py_stop& s) { return s.stop.message; },
                             "refused: the end of its trace line (\"privileged instruction!\"); "
                             "failed: everything the end printed on standard error.")
      .def("__repr__", stop_repr);

  // The methods reach the machine in three ways. Those that run it, store into its memory or set
  // its breakpoints and tracepoints use without_lock; the other reads and changes are short and
  // use m() with the interpreter's lock held; stop() alone takes the machine directly, since it
  // has to work while another thread runs it. A new method that may call a script's function or
  // end the run belongs in the first group.
  py::class_<py_machine>(module, "Machine", R"(One simulated machine, loaded and ready to run.

Machine(program, args=(), stdin=b"", options=(), *, stdout=None, stderr=None,
        trace=None, name=None, memory_limit=0, <option values>)

program: the object file's path (opened as rarizav opens it, also with
  .qxo added; it is the program's argument 0), or its bytes (then name= is
  argument 0, "program" when not given).
args: the program's arguments after argument 0.
stdin: its standard input (and the debugger's commands, with -i): bytes or
  str, or a callable that is given the most bytes wanted and returns bytes
  (b"" or None at the end).
options: rarizav's option words, parsed as the command line parses them
  ("-t10", "-s", "-i", ...), after the option values.
stdout, stderr: None to keep what the machine writes (Machine.stdout,
  Machine.stderr), or a callable given each piece as bytes.
trace: None: trace lines, statistics, the profile and the debugger go to
  stdout with the program's output, as on the command line; True: kept
  apart (Machine.trace); a callable: given to it, whole lines at a time.
memory_limit: the cap on the host memory the machine takes, in bytes (0:
  RARIZAV_MEMORY_LIMIT, else half the host's memory).
The option values, each as its option: trace_count (-t), trace_exceptions
(-e), trace_register_stack (-r), source_listing (-l, the gap), statistics
(-s), profile (-P), profile_listing (-L, the gap), interactive (-i),
interact_after_halt (-I), line_buffer_size (-b), local_ring_size (-c),
stdin_file (-f), dump_file (-D).

The start-up happens here. A start that fails (a missing or bad object
file, the usage, a panic) raises nothing: last_stop says why, run() returns
the exit code the command line would give, and stderr holds its message.)")
      .def(py::init(&make_machine), py::arg("program"), py::arg("args") = std::vector<std::string>{},
           py::arg("stdin") = py::bytes(""), py::arg("options") = std::vector<std::string>{}, py::kw_only(),
           py::arg("stdout") = py::none(), py::arg("stderr") = py::none(), py::arg("trace") = py::none(),
           py::arg("name") = py::none(), py::arg("memory_limit") = 0, py::arg("trace_count") = 0,
           py::arg("trace_exceptions") = 0, py::arg("trace_register_stack") = false,
           py::arg("source_listing") = py::none(), py::arg("statistics") = false, py::arg("profile") = false,
           py::arg("profile_listing") = py::none(), py::arg("interactive") = false,
           py::arg("interact_after_halt") = false, py::arg("line_buffer_size") = 0,
           py::arg("local_ring_size") = 0, py::arg("stdin_file") = "", py::arg("dump_file") = "")
      .def(
          "run",
          [](py_machine& pm, std::optional<std::uint64_t> limit) -> py::object {
            // Without a limit the library returns only when the run has ended or a stop was asked
            // for, so one value is enough for the script. Once the run is over, a further call
            // performs nothing and gives the same exit code again.
            if (!limit) {
              rarizav::stop s = without_lock(pm, [](rarizav::machine& m) { return rarizav::run(m); });
              if (s.reason == rarizav::stop_reason::interrupted) return py::none();
              return exit_code_of(s);
            }
            // Always a Stop here, since a limited run can stop for many reasons with the run still
            // open. Its instruction count is for this call alone: after run(limit=100) twice, each
            // Stop counts its own instructions, not 200.
            return py::cast(py_stop{without_lock(pm, [&](rarizav::machine& m) { return rarizav::run(m, *limit); })});
          },
          py::arg("limit") = py::none(),
          R"(run(): runs to the end of the run as the command line does (with the
debugger when -i, -I or the interrupt key ask for it) and returns the exit
code a rarizav process would give (0 to 255), or None when stop() stopped
it first (run() again goes on).

run(limit=n): runs at most n instructions, stopping wherever the command
line would stop (a breakpoint, rI reaching zero, a halt, a refused
instruction), without the debugger, and returns a Stop.)")
      .def(
          "step", [](py_machine& pm) { return py_stop{without_lock(pm, [](rarizav::machine& m) { return rarizav::step(m); })}; },
          R"(Performs one instruction, as the debugger's "n" does (the first is the
inserted UNSAVE that sets up the program), and returns a Stop.)")
      .def(
          "stop", [](py_machine& pm) { rarizav::request_stop(*pm.machine); },
          R"(Asks the run in progress on another thread (or else the next run) to
stop at the next instruction. Safe from any thread.)")
      .def(
          "command",
          [](py_machine& pm, const std::string& line, std::optional<std::uint64_t> limit) {
            // None becomes the library's value for no limit; 0 is a limit like any other number
            // and is passed on.
            const std::uint64_t most = limit.value_or(rarizav::no_limit);
            // The library keeps only a view of the line while it obeys it, so the string has to
            // last until the call returns; as an argument of this function it does.
            return py_stop{without_lock(pm, [&](rarizav::machine& m) { return rarizav::command(m, line, most); })};
          },
          py::arg("line"), py::arg("limit") = py::none(),
          R"(Obeys one debugger command as typed at rarizav -i's prompt, and returns a
Stop. The prompt "qoxu> " is written first, then what the command writes,
on the machine's outputs as on the command line, so a session of commands
gives the bytes that rarizav -i gives with the same lines on its input.

A command that lets nothing run ("s", "B", "l0#", "bx :Main", "z", ...)
stops with "prompt"; "q" ends the run ("ended"), and so do "n", "o", "f"
and "c" once the program has halted. A command that lets the run go on
stops where rarizav -i would prompt again ("stepped" after n, or o and f
at their return; "breakpoint", "halted", ...), or with "limit" once limit
instructions have been performed: "c" then goes on with run(limit=...),
"o" and "f" with step_over() or finish(). "i<file>" obeys the commands of
a file. A stop asked for before or during the command is spent with it.)")
      .def(
          "traced_step",
          [](py_machine& pm) { return py_stop{without_lock(pm, [](rarizav::machine& m) { return rarizav::traced_step(m); })}; },
          R"(The debugger's n without its prompt: one instruction, traced as n traces
it. A Stop: "stepped", or "halted" or "refused" when the instruction did
that; after a halt, the end of the run ("ended").)")
      .def(
          "step_over",
          [](py_machine& pm, std::optional<std::uint64_t> limit) {
            const std::uint64_t most = limit.value_or(rarizav::no_limit);
            // When the limit cuts this short, the library keeps the return it was heading for, and
            // the next call goes on toward it. run() and step() clear that goal, so after one of
            // them step_over() starts afresh from the current instruction.
            return py_stop{without_lock(pm, [&](rarizav::machine& m) { return rarizav::step_over(m, most); })};
          },
          py::arg("limit") = py::none(),
          R"(The debugger's o without its prompt: a PUSHJ or PUSHGO runs until the
call has returned, another instruction as traced_step. A Stop: "stepped"
at the return, the stop that came first, or "limit" after limit
instructions, when the next step_over() or finish() goes on toward the same
return (any other call that runs gives it up).)")
      .def(
          "finish",
          [](py_machine& pm, std::optional<std::uint64_t> limit) {
            const std::uint64_t most = limit.value_or(rarizav::no_limit);
            // Shares the pending return with step_over(). If an earlier step_over() was cut short
            // by its limit, this call first completes that one and does not look for the end of
            // the current subroutine.
            return py_stop{without_lock(pm, [&](rarizav::machine& m) { return rarizav::finish(m, most); })};
          },
          py::arg("limit") = py::none(),
          R"(The debugger's f without its prompt: runs until the current subroutine
has returned. Stops as step_over() does.)")
      .def(
          "step_back",
          [](py_machine& pm, std::uint64_t n) {
            // The count is the difference in the length of the history before and after, so it can
            // be less than n. A machine that cannot be changed, for instance because its run is
            // over, gives (0, reason) and raises nothing.
            const rarizav::stepped_back back = rarizav::step_back(pm.m(), n);
            return py::make_tuple(back.instructions, back.message);
          },
          py::arg("n") = 1,
          R"(The debugger's <n without its prompt: takes back the last n instructions
performed while the machine keeps its history (while interactive is on):
registers, the ring, memory, the counters and the location as they were.
Output written and host files changed stay. Returns (the instructions
taken back, the answer <n prints).)")
      .def_property(
          "interactive", [](py_machine& pm) { return rarizav::interactive(pm.m()); },
          [](py_machine& pm, bool on) { check(rarizav::set_interactive(pm.m(), on)); },
          R"(Interactive mode, as -i sets it: whether run() gives the debugger the run
at every stop, reading its commands from stdin. Settable while the run
goes on (ValueError once it is over).)")
      .def_property_readonly(
          "halted", [](py_machine& pm) { return rarizav::halted(pm.m()); },
          R"(Whether the program has halted: the next run(), or the debugger's c, n,
o or f, ends the run; go_to() takes the halt back.)")
      .def(
          "source_of",
          [](py_machine& pm, std::uint64_t address) -> py::object {
            const std::optional<rarizav::source_position> at = rarizav::source_of(pm.m(), address);
            if (!at) return py::none();
            return py::make_tuple(at->file, at->line);
          },
          py::arg("address"),
          R"(Where the object file says the tetra at address came from: (file, line),
the file numbered as the object file numbers its sources (the first is
0); None for a tetra with no line.)")
      .def(
          "address_of_line",
          [](py_machine& pm, int line, int file) -> py::object {
            // The library takes the file first and the line second, the reverse of the Python
            // method, where the file may be left out. Lines below 1 find nothing, because 0 marks
            // a tetra without a line.
            const std::optional<std::uint64_t> at = rarizav::address_of_line(pm.m(), file, line);
            if (!at) return py::none();
            return py::int_(*at);
          },
          py::arg("line"), py::arg("file") = 0,
          "The lowest address of a tetra from that line of that source file, or None.")
      .def_property_readonly(
          "last_stop", [](py_machine& pm) { return py_stop{rarizav::last_stop(pm.m())}; },
          "What the last call (the start-up, run or step) stopped with.")
      .def_property_readonly(
          "exit_code", [](py_machine& pm) { return exit_code_of(rarizav::last_stop(pm.m())); },
          "The exit code a rarizav process would give, once the run is over; else None.")
      .def("register", &register_of, py::arg("name"),
           R"(The value of a register, named as the debugger names them: "$1" (by the
register rule), "g[255]" or "g255", "l[3]" or "l3" (the local ring),
"rA" ... "rZZ". KeyError for another name.)")
      .def(
          "set_register",
          [](py_machine& pm, const std::string& name, std::uint64_t value) {
            // For a name with $ the register rule decides. With rL = 3 and rG = 32, $2 is set in
            // the local ring, $10 is marginal and gives ValueError, and $40 is set as a global
            // register.
            check(rarizav::set_register(pm.m(), name, value));
          },
          py::arg("name"), py::arg("value"),
          R"(Sets a register as the debugger does: special registers by PUT's rules,
except that rC and rI may be set. ValueError, saying why, when it cannot.)")
      .def(
          "memory",
          [](py_machine& pm, std::uint64_t address, std::size_t n) {
            // Bytes come in big-endian order: if the tetra at address 8 holds #01020304, memory(8,
            // 4) gives 01 02 03 04 and memory(10, 1) gives 03. Memory that does not exist reads as
            // zero and is not made by the reading.
            std::vector<unsigned char> bytes = rarizav::memory(pm.m(), address, n);
            return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
          },
          py::arg("address"), py::arg("n"),
          "n bytes of simulated memory from address (untouched memory is zero; looking changes nothing).")
      .def(
          "set_memory",
          [](py_machine& pm, std::uint64_t address, py::bytes data) {
            // Copied while the interpreter's lock is held, since the store below runs without it
            // and is given only a pointer and a size.
            const std::string bytes = data;
            // The whole range is checked before the first byte is stored, so a refused store
            // changes nothing; the last address allowed is #7FFFFFFFFFFFFFFF. The store may have
            // to make memory, and if that ends the run, the message of the end comes back here as
            // the ValueError.
            check(without_lock(pm, [&](rarizav::machine& m) { return rarizav::set_memory(m, address, bytes.data(), bytes.size()); }));
          },
          py::arg("address"), py::arg("data"), "Stores bytes into simulated memory (below #8000000000000000).")
      .def(
          "set_breakpoint",
          [](py_machine& pm, std::uint64_t address, const std::string& kinds) {
            // Replaces the kinds set before: "rw" followed by "x" leaves only x. A tracepoint on
            // the same tetra stays, and an unknown letter is refused before anything changes.
            check(without_lock(pm, [&](rarizav::machine& m) { return rarizav::set_breakpoints(m, address, kinds); }));
          },
          py::arg("address"), py::arg("kinds") = "x",
          R"(The breakpoints of the tetra at address: exactly the kinds given, letters
of "rwx" (execute, read, write), as the debugger's b command sets them.)")
      .def(
          "clear_breakpoint",
          [](py_machine& pm, std::uint64_t address) {
            // No letters means no kinds, so the three break flags are cleared and a tracepoint is
            // left in place.
            check(without_lock(pm, [&](rarizav::machine& m) { return rarizav::set_breakpoints(m, address, ""); }));
          },
          py::arg("address"), "Clears every breakpoint of the tetra at address.")
      .def(
          "set_tracepoint",
          [](py_machine& pm, std::uint64_t address, bool on) {
            // The counterpart of set_breakpoint: it changes only the trace flag and leaves the
            // breakpoints of the tetra. Addresses from the data segment up are refused, as no
            // instruction is fetched there.
            check(without_lock(pm, [&](rarizav::machine& m) { return rarizav::set_tracepoint(m, address, on); }));
          },
          py::arg("address"), py::arg("on") = true,
          "Traces the instruction at address every time it runs (on=False: no longer).")
      .def_property_readonly(
          "next_address", [](py_machine& pm) { return rarizav::next_address(pm.m()); },
          "The address of the next instruction.")
      .def(
          "go_to", [](py_machine& pm, std::uint64_t address) { check(rarizav::go_to(pm.m(), address)); },
          py::arg("address"), "Goes on at address, as the debugger's @ does (which also takes back a halt).")
      .def(
          "frame_buffer",
          [](py_machine& pm) {
            // An ordinary read of simulated memory, so rows the program never touched come out
            // black. The pixel in column x of row y is bit x % 8 of byte 40 * y + x / 8: for x =
            // 10 and y = 2 that is bit 2 of byte 81.
            std::vector<unsigned char> bytes = rarizav::frame_buffer(pm.m());
            return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
          },
          R"(The 9,600 bytes of the frame buffer at #5000000000000000: 240 rows of
40 bytes from the top, one bit a pixel, 1 white; the least significant
bit of a byte is the leftmost of its eight pixels.)")
      .def_property_readonly(
          "stdout",
          [](py_machine& pm) { return py::bytes(rarizav::captured(pm.m(), rarizav::output::out)); },
          "What the machine wrote on standard output, when no callable was given for it.")
      .def_property_readonly(
          "stderr",
          [](py_machine& pm) { return py::bytes(rarizav::captured(pm.m(), rarizav::output::err)); },
          "What the machine wrote on standard error, when no callable was given for it.")
      .def_property_readonly(
          "trace", [](py_machine& pm) { return py::bytes(rarizav::captured(pm.m(), rarizav::output::trace)); },
          "The simulator's own text, when trace=True kept it apart.")
      .def(
          "clear_output",
          [](py_machine& pm) {
            // Each stream is flushed before its text is cleared, so output still in a buffer is
            // forgotten too and does not turn up later. The library's fourth output, the echo of
            // command lines, is missing here because make_machine never asks for it.
            for (rarizav::output o : {rarizav::output::out, rarizav::output::err, rarizav::output::trace})
              rarizav::clear_captured(pm.m(), o);
          },
          "Forgets what was kept of the outputs so far.");

  // Everything after the source must be named. The texts are converted to C++ strings before
  // assemble is entered, which is what lets it work on them without the interpreter's lock.
  module.def("assemble", &assemble, py::arg("source"), py::kw_only(), py::arg("name") = "source.qxs",
             py::arg("symbol_table") = true, py::arg("resolve_forward") = false, py::arg("time_stamp") = 0,
             py::arg("include") = py::none(),
             R"(Assembles the text of a source in this process, as qxoas does, writing
no file. Returns (object, messages): the object file's bytes (empty when
there are errors) and the assembler's messages, each as qxoas shows it (the
message, the source line and a caret under the cause).

name: the source's name in messages and in the object file.
symbol_table: write the symbol table after the program (qxoas -n: False).
resolve_forward: resolve every forward reference (qxoas -r).
time_stamp: the source's time, for the preamble.
include: what INCLUDE "file" reads: a dict of names to texts, or a
  callable given the name that returns the text (None: no such file).
  Without it, INCLUDE is an error.)");
}
