// SDL's audio calls these from its inline scripts, which the linker does not
// see; naming them here keeps them in the page's script.
mergeInto(LibraryManager.library, {
  dw_sdl_audio_needs__deps: ['$autoResumeAudioContext', '$dynCall'],
  dw_sdl_audio_needs: function() {},
});
