// The analysis, off the page's thread. Each request gets a fresh instance of
// the command line compiled to WebAssembly: the data file is written into the
// instance's own file system and the program runs there with the page's
// arguments, so that every number, default and message is the command line's.
// This file is not loaded by URL: the page makes the worker from its text and
// the module's (see app.js), so that starting a worker makes no request.
function workerMain() {
  const decode = bytes => new TextDecoder().decode(new Uint8Array(bytes));

  // The module is compiled once; each run instantiates it afresh.
  let compiled = null;
  const module = () => compiled || (compiled = WebAssembly.compile(
    Uint8Array.from(atob(wasmBase64), c => c.charCodeAt(0))));

  async function instance() {
    const out = [], err = [];
    const ready = await module();
    const m = await createWlrci({
      noInitialRun: true,
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(ready, imports).then(made => receive(made, ready));
        return {};
      },
      // Streams that are no terminal: the command line then shows no progress line.
      stdout: c => { if (c !== null) out.push(c & 255); },
      stderr: c => { if (c !== null) err.push(c & 255); },
      quit: (status, toThrow) => { throw toThrow; },
    });
    m.FS.mkdir('/work');
    m.FS.chdir('/work');
    return {m, out, err};
  }

  onmessage = async ({data}) => {
    const {id, kind, name, bytes, args} = data;
    try {
      const {m, out, err} = await instance();
      m.FS.writeFile(name, new Uint8Array(bytes));
      if (kind === 'describe') {
        postMessage({id, kind, description: JSON.parse(m.ccall('wlrci_describe', 'string', ['string'], [name]))});
        return;
      }
      const started = performance.now();
      let status;
      try {
        status = m.callMain(args.concat([name]));
      } catch (e) {
        if (e && e.name === 'ExitStatus') status = e.status;
        else throw e;
      }
      // Every file the run wrote (the pictures: one a test where there are several).
      const files = {};
      for (const file of m.FS.readdir('/work')) {
        if (file === '.' || file === '..' || file === name) continue;
        // The program gives its outputs the mode a new file gets under the
        // process's umask, which the module's file system leaves unreadable.
        m.FS.chmod('/work/' + file, 0o644);
        files[file] = m.FS.readFile('/work/' + file, {encoding: 'utf8'});
      }
      postMessage({id, kind, status, stdout: decode(out), stderr: decode(err), files,
                   seconds: (performance.now() - started) / 1000});
    } catch (e) {
      postMessage({id, kind, failure: String((e && e.message) || e)});
    }
  };
}
