// What differs between the platforms Tarnwick runs on, as the documents see it: which platform
// (the parts of a document marked data-platform="windows" or "linux" show only there), the name of
// VirtualBox's command-line manager, the path separator, where VirtualBox installs it and where
// Tarnwick keeps its settings and error log.

export function platformNamesFor(platform) {
  const isWindows = /^win/i.test(String(platform ?? ''));
  return Object.freeze(isWindows
    ? {
      id: 'windows',
      vboxManageName: 'VBoxManage.exe',
      pathSeparator: '\\',
      defaultVboxFolder: 'C:\\Program Files\\Oracle\\VirtualBox',
      dataFolder: '%LOCALAPPDATA%\\Brackenholt\\Tarnwick',
    }
    : {
      id: 'linux',
      vboxManageName: 'VBoxManage',
      pathSeparator: '/',
      defaultVboxFolder: '/usr/bin',
      dataFolder: '$XDG_DATA_HOME/Brackenholt/Tarnwick (by default ~/.local/share/Brackenholt/Tarnwick)',
    });
}

export const Platform = platformNamesFor(globalThis.navigator?.platform);

// The path of VBoxManage in `folder`. One trailing separator of the folder is dropped, as the
// native side does when it builds the command, so both name the same file.
export function vboxManagePath(folder, names = Platform) {
  const text = String(folder ?? '');
  const trimmed = /[\\/]$/.test(text) ? text.slice(0, -1) : text;
  return trimmed + names.pathSeparator + names.vboxManageName;
}

// Shows the parts of `root` that belong to this platform and hides the others' (the engine that
// draws the window and its licence differ).
export function showPlatformParts(root, names = Platform) {
  for (const part of root.querySelectorAll('[data-platform]'))
    part.hidden = part.dataset.platform !== names.id;
}
